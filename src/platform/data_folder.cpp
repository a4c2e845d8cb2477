/*
 * Finds the program's folders from the executable's link in /proc and the XDG environment, and
 * keeps the process-wide data folder, which DataFile joins names onto. ChooseDataFolder and
 * ShippedFilesFolder both rely on InstalledShareFolder, which sees an installed layout when a bin
 * folder has an existing share folder beside it. SetDataFolder must run before other threads read
 * the global.
 */
#include "data_folder.h"

#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace corvane::platform {

namespace fs = std::filesystem;

namespace {

// The working directory, until SetDataFolder replaces it.
std::string gDataFolder = ".";

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string XdgDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without a usable HOME, the folder falls under /tmp.
        base = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    return WithoutTrailingSlash(base) + "/" + kProgramBaseName;
}

}  // namespace

std::string ExecutablePath() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    if (exe.empty()) return ".";
    const std::string folder = fs::path(exe).parent_path().string();
    return folder.empty() ? "/" : folder;
}

std::string InstalledShareFolder(const std::string& exeFolder) {
    const fs::path exe(WithoutTrailingSlash(exeFolder));
    if (exe.filename() != "bin") return {};
    const fs::path share = exe.parent_path() / "share" / kProgramBaseName;
    std::error_code ec;
    if (!fs::is_directory(share, ec)) return {};
    return share.string();
}

std::string ShippedFilesFolder() {
    const std::string exeFolder = ExecutableFolder();
    const std::string installed = InstalledShareFolder(exeFolder);
    return installed.empty() ? exeFolder : installed;
}

std::string ChooseDataFolder(const std::string& explicitDir) {
    std::error_code ec;
    if (!explicitDir.empty()) {
        CreateFolderForOwner(explicitDir);
        const fs::path abs = fs::absolute(explicitDir, ec);
        // The folder is created first so that weakly_canonical can resolve symlinks through the
        // whole path, not only through the part that already exists.
        return WithoutTrailingSlash(fs::weakly_canonical(abs, ec).string());
    }
    const std::string exeFolder = ExecutableFolder();
    // access() checks write rights for the real user, not the effective one.
    if (InstalledShareFolder(exeFolder).empty() && access(exeFolder.c_str(), W_OK) == 0) return exeFolder;
    const std::string xdg = XdgDataFolder();
    CreateFolderForOwner(xdg);
    return xdg;
}

void SetDataFolder(const std::string& folder) { gDataFolder = WithoutTrailingSlash(folder); }

const std::string& DataFolder() { return gDataFolder; }

// The root gets no doubled slash: "/" and "log" give "/log".
std::string DataFile(const std::string& name) { return gDataFolder == "/" ? "/" + name : gDataFolder + "/" + name; }

}  // namespace corvane::platform
