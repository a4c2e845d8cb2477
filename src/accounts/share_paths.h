#pragma once
// The virtual folder tree of an account: "/" holds one folder per share,
// named after the share; below it lie the share's local folder's contents.
// These functions find the share a virtual path names and map the path onto
// the local disk.
//
// Pure functions of their arguments; callable from any thread as long as the
// account is not changed meanwhile (the session side passes a snapshot or
// calls them under the table's shared lock, see account_table.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/account.h"

namespace corvane::accounts {

// Removes a listing option that a client glued to a path: when the text is
// longer than 3 bytes and ends with "-la", or else with "-al" (either without
// case), those three bytes go. At most one of the two is removed.
void StripListOption(std::string& text);

// The index of the first share, in list order, that the first component of
// the absolute virtual path names (compared without case), skipping shares
// with kShareDisabled; -1 when none does, when the path is not absolute or
// when its first component is empty. `virtualPath` is first passed through
// StripListOption, in place, so the caller sees the path without the option.
int FindShareByFolder(const Account& account, std::string& virtualPath);

// The index of the first share whose Path is the folder `text` names, or -1.
// Compared byte for byte, as the file system compares names, after dropping
// trailing separators on both sides (the caller makes `text` absolute).
int FindShareByPath(const Account& account, std::string_view text);

// Maps a virtual path that names the share at `index` onto the local disk.
// Both '/' and '\' separate components of the virtual path; the result uses
// '/'. Accepted forms, for a share "Music" on "/srv/audio":
//   "/Music"            -> "/srv/audio"
//   "/Music/"           -> "/srv/audio/"   (the folder itself)
//   "/Music/Rock/a.mp3" -> "/srv/audio/Rock/a.mp3"
// Everything else gives the empty text, which callers treat as failure, so
// no result ever lies outside the share's folder:
//   - a first component that is not the share's Name (without case), or an
//     index out of range;
//   - below the share: an empty component (doubled separators, a trailing
//     separator, an absolute path slipped in as "/Music//etc"), a "." or
//     ".." component, a zero byte;
//   - a share Path that is empty, not absolute or longer than kMaxShareText;
//   - a result longer than PATH_MAX - 1 bytes.
std::string LocalPathOf(const Account& account, std::string_view virtualPath, int index);

// Three characters for a listing: 'r' or '-' for kShareRead, 'w' or '-' for
// kShareFull, 'x' or '-' for kShareRead. So "r-x", "rwx" or "---".
std::string PermissionText(std::int32_t flags);

}  // namespace corvane::accounts
