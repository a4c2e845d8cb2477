#pragma once
// Deleting to the desktop's trash (the freedesktop.org trash), so that a file
// or folder deleted by an FTP client can be restored by the user.
//
// The entry is moved from the descriptor of its folder below the share (as
// ShareRoot resolves it) into the trash folder's descriptor by one rename,
// never by path: a folder or link swapped in while the command runs can
// neither make the move take something outside the share nor put the entry
// anywhere but the trash. The trash is the user's own ($XDG_DATA_HOME/Trash,
// default ~/.local/share/Trash) when it lies on the entry's file system,
// else the one at the top of that file system ($topdir/.Trash/$uid when the
// owner set up a shared one, else $topdir/.Trash-$uid). Nothing is copied:
// an entry whose file system has no usable trash stays where it is.
//
// Any thread.

#include <string>
#include <string_view>

namespace corvane::platform {

class ShareRoot;

// Moves the entry `relative` below `root` (never the share's folder itself:
// EACCES) to the trash and records `originalPath`, the local path the owner
// knows it by, in its .trashinfo so that it can be put back. A last element
// that is a link is moved as the link. 0 or the errno value; on failure the
// entry is where it was.
int MoveToTrash(const ShareRoot& root, std::string_view relative, const std::string& originalPath);

// The text of a .trashinfo file: `path` percent-encoded, `deletionDate` in
// the form YYYY-MM-DDThh:mm:ss.
std::string TrashInfoText(std::string_view path, std::string_view deletionDate);

}  // namespace corvane::platform
