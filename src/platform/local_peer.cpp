/*
 * Supplies user ids for checking local socket peers and picks a per-user folder for socket files.
 * It tries $XDG_RUNTIME_DIR first and falls back to a /tmp name that includes the effective uid;
 * either candidate must pass IsPrivateFolder before it is returned.
 */
#include "local_peer.h"

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data_folder.h"

namespace corvane::platform {

namespace {

// A real folder (links not followed) owned by this user that nobody else may
// enter or change.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    // lstat makes a link to a folder fail the S_ISDIR test, and mode & 077 being zero means no
    // group or other bits at all.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

uid_t CurrentUserId() { return geteuid(); }

std::optional<uid_t> PeerUserId(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A short answer from getsockopt is treated as a failure, so a partly filled ucred is never
    // used.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
}

std::optional<std::string> PrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && IsPrivateFolder(runtime)) return std::string(runtime);
    const std::string own = "/tmp/" + std::string(kProgramBaseName) + "-" + std::to_string(geteuid());
    // EEXIST is accepted because the folder may remain from an earlier run or belong to someone
    // else. The check that follows rejects the latter.
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!IsPrivateFolder(own)) return std::nullopt;
    return own;
}

}  // namespace corvane::platform
