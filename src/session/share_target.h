#pragma once
// The share behind a virtual path, copied out of the account table, and
// the checks that keep every action inside the share's folder.
//
// Threads: any session thread. The account table's shared lock is held only
// while the few fields a handler needs are copied; the work on the disk runs
// without any lock, resolved from the share's open folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftp/session.h"
#include "platform/share_root.h"

namespace corvane::session {

using ftp::Session;

struct ShareTarget {
    std::int32_t flags = 0;
    std::string name;      // the share's name
    std::string folder;    // the share's local folder as stored
    std::string local;     // the path mapped onto the disk; empty when refused
    std::string relative;  // the same path below the share's folder ("" for the folder itself)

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

// The share's folder held open, for resolving `target.relative` below it;
// nothing when the mapping refused the path or the folder is gone.
std::optional<platform::ShareRoot> OpenShare(const ShareTarget& target);

}  // namespace corvane::session
