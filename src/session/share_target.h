#pragma once
// The share behind a virtual path, copied out of the account table, and
// the checks that keep every action inside the share's folder.
//
// Threads: any session thread. The account table's shared lock is held only
// while the few fields a handler needs are copied; the checks on the disk
// run without any lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftp/session.h"

namespace corvane::session {

using ftp::Session;

struct ShareTarget {
    std::int32_t flags = 0;
    std::string name;    // the share's name
    std::string folder;  // the share's local folder as stored
    std::string local;   // the path mapped onto the disk; empty when refused

    bool Has(std::int32_t right) const { return (flags & right) != 0; }
};

enum class Lookup { kAccountGone, kNoShare, kFound };

// Finds the account named `user` and in it the share that the first
// component of the absolute `virtualPath` names, and maps the path (one
// trailing '/' dropped) onto the share's folder. `target.local` stays empty
// when the mapping refuses the path. A listing option glued to the path is
// ignored for finding the share but never changes the path that is mapped,
// so "DELE /Music/a-la" can only touch "a-la".
Lookup FindTarget(std::string_view user, const std::string& virtualPath, ShareTarget& target);

// True when `user` still names an account.
bool AccountExists(std::string_view user);

// The canonical path of the existing target when it lies inside the
// share's canonical folder (the folder itself included); symbolic links are
// followed, so a link pointing out of the share is refused.
std::optional<std::string> ExistingInside(const ShareTarget& target);

// The path that names the target's last component inside its canonical
// parent folder, when that folder lies inside the share's: for creating,
// removing or moving the entry itself without following a link in its last
// component.
std::optional<std::string> EntryInside(const ShareTarget& target);

// The canonical share folder, when it exists. A session thread reuses the
// answer for the same folder for up to a second.
std::optional<std::string> ShareRoot(const ShareTarget& target);

}  // namespace corvane::session
