#pragma once
// Deleting to the desktop's trash (the freedesktop.org trash), so that a file
// deleted by an FTP client can be restored by the user.
//
// Any thread.

#include <string>

namespace corvane::platform {

// Moves a file or folder to the trash; false when that is not possible
// (no trash on the file system, no permission, missing path).
bool MoveToTrash(const std::string& path);

}  // namespace corvane::platform
