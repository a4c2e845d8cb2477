#include "account.h"

#include <algorithm>

#include "platform/text.h"

namespace corvane::accounts {

namespace {

bool StorableText(std::string_view text) {
    return text.size() <= kMaxShareText && text.find('\0') == std::string_view::npos;
}

// Negative, zero or positive as share a sorts before, with or after share b
// under `key` in ascending order.
int CompareByKey(const Share& a, const Share& b, std::int32_t key) {
    switch (key) {
        case kSortByAdded: return platform::CompareTimes(a.added, b.added);
        case kSortByName: return platform::CompareNoCase(a.name, b.name);
        case kSortByPath: return platform::CompareNoCase(a.path, b.path);
        default: return 0;
    }
}

}  // namespace

void ClearShares(Account& account) {
    account.shares.clear();
    account.shareSortKey = kSortByAdded;
    account.shareSortDescending = 0;
    account.userName.clear();
    account.password.clear();
}

bool AddShare(Account& account, std::string_view name, std::string_view path, std::int32_t flags) {
    if (account.shares.size() >= kMaxShares || !StorableText(name) || !StorableText(path)) return false;
    account.shares.push_back(Share{flags, platform::CurrentClock().Now(), std::string(name), std::string(path)});
    SortShares(account);
    return true;
}

bool RemoveShare(Account& account, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= account.shares.size()) return false;
    account.shares.erase(account.shares.begin() + index);
    return true;
}

void SortShares(Account& account) {
    const std::int32_t key = account.shareSortKey;
    const std::int32_t descending = account.shareSortDescending;
    if (account.shares.size() < 2 || key < kSortByAdded || key > kSortByPath) return;
    if (descending != 0 && descending != 1) return;
    // A stable sort puts equal shares in their old order, which is exactly
    // where exchanging only strictly misordered neighbours leaves them.
    std::stable_sort(account.shares.begin(), account.shares.end(), [&](const Share& a, const Share& b) {
        const int c = CompareByKey(a, b, key);
        return descending ? c > 0 : c < 0;
    });
}

}  // namespace corvane::accounts
