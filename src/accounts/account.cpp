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
    case kSortByAdded: return platform::CompareTimes(a.Added, b.Added);
    case kSortByName: return platform::CompareNoCase(a.Name, b.Name);
    case kSortByPath: return platform::CompareNoCase(a.Path, b.Path);
    default: return 0;
    }
}

}  // namespace

void ClearShares(Account& account) {
    account.Shares.clear();
    account.ShareSortKey = kSortByAdded;
    account.ShareSortDescending = 0;
    account.UserName.clear();
    account.Password.clear();
}

bool AddShare(Account& account, std::string_view name, std::string_view path, std::int32_t flags) {
    if (account.Shares.size() >= kMaxShares || !StorableText(name) || !StorableText(path)) return false;
    account.Shares.push_back(Share{flags, platform::CurrentClock().Now(), std::string(name), std::string(path)});
    SortShares(account);
    return true;
}

bool RemoveShare(Account& account, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= account.Shares.size()) return false;
    account.Shares.erase(account.Shares.begin() + index);
    return true;
}

void SortShares(Account& account) {
    const std::int32_t key = account.ShareSortKey;
    const std::int32_t descending = account.ShareSortDescending;
    if (account.Shares.size() < 2 || key < kSortByAdded || key > kSortByPath) return;
    if (descending != 0 && descending != 1) return;
    // A stable sort puts equal shares in their old order, which is exactly
    // where exchanging only strictly misordered neighbours leaves them.
    std::stable_sort(account.Shares.begin(), account.Shares.end(), [&](const Share& a, const Share& b) {
        const int c = CompareByKey(a, b, key);
        return descending ? c > 0 : c < 0;
    });
}

}  // namespace corvane::accounts
