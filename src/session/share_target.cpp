#include "session/share_target.h"

#include "accounts/account_table.h"
#include "accounts/share_paths.h"
#include "platform/file_tree.h"

#include <chrono>

namespace corvane::session {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// How long a session thread trusts the real path it found for a share's
// folder. Every command of a session asks for it, and resolving it costs
// three system calls with a walk of the whole path; a folder that is moved
// or relinked meanwhile is seen within this time.
constexpr std::chrono::milliseconds kShareRootLifetime{1000};

struct ResolvedShareRoot {
    std::string folder;
    std::string real;
    std::chrono::steady_clock::time_point resolvedAt;
};

}  // namespace

Lookup FindTarget(std::string_view user, const std::string& virtualPath, ShareTarget& target) {
    const std::string mapped = WithoutTrailingSlash(virtualPath);
    bool found = false;
    const bool accountFound = accounts::Accounts().ReadAccount(user, [&](const accounts::Account& account) {
        std::string probe = mapped;
        const int index = accounts::FindShareByFolder(account, probe);
        if (index < 0) return;
        const accounts::Share& share = account.Shares[static_cast<std::size_t>(index)];
        target.flags = share.Flags;
        target.name = share.Name;
        target.folder = share.Path;
        target.local = accounts::LocalPathOf(account, mapped, index);
        found = true;
    });
    if (!accountFound) return Lookup::kAccountGone;
    return found ? Lookup::kFound : Lookup::kNoShare;
}

bool AccountExists(std::string_view user) { return accounts::Accounts().FindAccount(user) >= 0; }

std::optional<std::string> ShareRoot(const ShareTarget& target) {
    // One entry per session thread: a session works in one share at a time,
    // and nothing is shared between threads, so no lock is needed.
    thread_local ResolvedShareRoot last;
    const auto now = std::chrono::steady_clock::now();
    if (!last.folder.empty() && last.folder == target.folder && now - last.resolvedAt < kShareRootLifetime)
        return last.real;
    auto real = platform::RealPath(target.folder);
    if (real) {
        last = {target.folder, *real, now};
    } else {
        last.folder.clear();
    }
    return real;
}

std::optional<std::string> ExistingInside(const ShareTarget& target) {
    if (target.local.empty()) return std::nullopt;
    const auto root = ShareRoot(target);
    const auto real = platform::RealPath(target.local);
    if (!root || !real || !platform::PathIsWithin(*real, *root)) return std::nullopt;
    return real;
}

std::optional<std::string> EntryInside(const ShareTarget& target) {
    const std::string& local = target.local;
    const auto slash = local.rfind('/');
    if (local.empty() || slash == std::string::npos || slash + 1 >= local.size()) return std::nullopt;
    const auto root = ShareRoot(target);
    const auto parent = platform::RealPath(slash == 0 ? "/" : local.substr(0, slash));
    if (!root || !parent || !platform::PathIsWithin(*parent, *root)) return std::nullopt;
    const std::string name = local.substr(slash + 1);
    return (*parent == "/" ? "" : *parent) + "/" + name;
}

}  // namespace corvane::session
