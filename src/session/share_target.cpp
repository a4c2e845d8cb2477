/*
 * Finds the share that a virtual path names in a user's account and copies its flags, name,
 * folder, mapped local path and the part below the folder into a ShareTarget. The copying happens
 * inside the account table's read callback, so no account data is used after it returns. OpenShare
 * then opens the copied folder without touching the table.
 */
#include "session/share_target.h"

#include "accounts/account_table.h"
#include "accounts/share_paths.h"

namespace corvane::session {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    // Only one trailing slash is dropped and a lone "/" is kept: "/Music/" becomes "/Music", "/"
    // stays "/".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The mapped path below the share's folder: what follows the folder, without
// the separators around it.
std::string RelativeOf(const std::string& local, const std::string& folder) {
    if (local.size() <= folder.size()) return {};
    std::string_view rest(local);
    // For local "/srv/music/a/b" and folder "/srv/music", the rest "/a/b" loses its slashes at
    // both ends and gives "a/b".
    rest.remove_prefix(folder.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return std::string(rest);
}

}  // namespace

Lookup FindTarget(std::string_view user, const std::string& virtualPath, ShareTarget& target) {
    const std::string mapped = WithoutTrailingSlash(virtualPath);
    bool found = false;
    const bool accountFound = accounts::Accounts().ReadAccount(user, [&](const accounts::Account& account) {
        // The share search works on its own copy, so LocalPathOf below still maps the unchanged
        // `mapped` path.
        std::string probe = mapped;
        const int index = accounts::FindShareByFolder(account, probe);
        if (index < 0) return;
        const accounts::Share& share = account.shares[static_cast<std::size_t>(index)];
        target.flags = share.flags;
        target.name = share.name;
        target.folder = share.path;
        target.local = accounts::LocalPathOf(account, mapped, index);
        target.relative = RelativeOf(target.local, target.folder);
        found = true;
    });
    // A false result from ReadAccount is reported as a missing account before `found` is looked
    // at.
    if (!accountFound) return Lookup::kAccountGone;
    return found ? Lookup::kFound : Lookup::kNoShare;
}

bool AccountExists(std::string_view user) { return accounts::Accounts().FindAccount(user) >= 0; }

std::optional<platform::ShareRoot> OpenShare(const ShareTarget& target) {
    // An empty local path means the mapping refused the path, so no folder is opened. The open's
    // error code is not passed on.
    if (target.local.empty()) return std::nullopt;
    int error = 0;
    return platform::ShareRoot::Open(target.folder, error);
}

}  // namespace corvane::session
