#pragma once
// Who is at the other end of a local (Unix-domain) socket, and the private
// folder of this user where such sockets are made, so that another local user
// can neither squat a socket name nor talk to the program through one.
//
// Thread-safe: every function may be called from any thread.

#include <optional>
#include <string>
#include <sys/types.h>

namespace corvane::platform {

// The effective user id of this process.
uid_t CurrentUserId();

// The user id of the process at the other end of the connected local socket
// `fd` (SO_PEERCRED), or nothing when the system cannot tell.
std::optional<uid_t> PeerUserId(int fd);

// A folder only this user can enter, for local sockets: $XDG_RUNTIME_DIR when
// it is an absolute path to a folder of this user without group or other
// access; else /tmp/corvane-ftpserver-<uid>, created 0700 when missing and
// used only when it is a real folder (not a link) of this user with mode 0700.
// Nothing when neither can be had (someone else holds the /tmp name).
std::optional<std::string> PrivateRuntimeFolder();

}  // namespace corvane::platform
