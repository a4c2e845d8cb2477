/*
 * Tells whether a graphical session can be used. DisplayAvailable only checks that WAYLAND_DISPLAY
 * or DISPLAY is set. DisplayReachable also probes the server: Wayland first, by finding its socket
 * file, then X11, by a remote host name or by connecting to the local X socket.
 */
#include "platform/display.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Connects to a local socket; `abstract` names one in the abstract namespace.
bool SocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte in sun_path; the zeroed address supplies that byte,
    // so the name is copied one byte later.
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The length counts only the bytes in use, because an abstract name has no terminator and any
    // trailing zeros would become part of the name.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return answered;
}

bool WaylandReachable(const std::string& name) {
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + name;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// DISPLAY is [host]:number[.screen]; "unix" or no host means this machine.
bool X11Reachable(const std::string& display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    // A remote host counts as reachable without any connection attempt.
    if (!host.empty() && host != "unix") return true;
    // E.g. ":1.0" gives "1". With no '.', npos minus the offset is still huge, so substr takes the
    // rest of the string.
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty()) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The abstract socket is tried before the file socket of the same path.
    return SocketAnswers(path, true) || SocketAnswers(path, false);
}

}  // namespace

bool DisplayReachable() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && WaylandReachable(wayland)) return true;
    const char* x11 = std::getenv("DISPLAY");
    return x11 && *x11 && X11Reachable(x11);
}

bool DisplayAvailable() { return Named("DISPLAY") || Named("WAYLAND_DISPLAY"); }

}  // namespace corvane::platform
