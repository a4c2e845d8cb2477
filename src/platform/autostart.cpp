#include "autostart.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#include "data_folder.h"
#include "files.h"
#include "text.h"

namespace corvane::platform {

namespace {

std::atomic<bool> changesPermitted{false};
std::mutex argumentsMutex;
std::vector<std::string> autostartArguments;  // guarded by argumentsMutex

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : std::string();
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (xdg && *xdg == '/') return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

// Inside a quoted Exec argument '"', '`', '$' and '\' take a backslash, and a
// literal '%' is written "%%" (a lone '%' starts a field code).
std::string QuoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The string escapes of a desktop-entry value, applied after the quoting.
std::string EscapeValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The Exec= value as written, quotes and escapes included (the INI reader
// would strip the quotes). Only the first lines are looked at: the entry is
// ours and short, and a huge foreign file must not be read whole.
std::string RawExecValue(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    for (int n = 0; n < 64 && std::getline(in, line); ++n) {
        if (line.size() > 8192) return {};
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
    return {};
}

}  // namespace

void PermitAutostartChanges(bool permitted) { changesPermitted = permitted; }

bool AutostartChangesPermitted() { return changesPermitted; }

void SetAutostartArguments(std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> lock(argumentsMutex);
    autostartArguments = std::move(arguments);
}

std::string AutostartEntryPath() {
    const std::string base = ConfigHome();
    return base.empty() ? std::string() : base + "/autostart/" + kProgramBaseName + ".desktop";
}

std::string AutostartExecValue(const std::string& executablePath) {
    std::string command = QuoteExecArgument(executablePath);
    std::lock_guard<std::mutex> lock(argumentsMutex);
    for (const std::string& argument : autostartArguments) command += " " + QuoteExecArgument(argument);
    return EscapeValue(command);
}

bool WriteAutostartEntry(const std::string& executablePath) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Corvane FTP Server\n"
        "Exec=" +
        AutostartExecValue(executablePath) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return WriteFileAtomically(path, text, 0644);
}

bool RemoveAutostartEntry() {
    const std::string path = AutostartEntryPath();
    if (path.empty()) return true;
    return RemoveFile(path) || !FileExists(path);
}

bool AutostartEntryNames(const std::string& executablePath) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) return false;
    return FileExists(path) && EqualsNoCase(RawExecValue(path), AutostartExecValue(executablePath));
}

}  // namespace corvane::platform
