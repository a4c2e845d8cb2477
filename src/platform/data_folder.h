#pragma once
// The data folder: where the program keeps its settings, account files, block
// file, access log, language files and icons.
//
// Chosen once at start-up (main thread) and read from any thread afterwards.

#include <string>

namespace corvane::platform {

inline constexpr const char* kProgramBaseName = "corvane-ftpserver";

// Picks the data folder: `explicitDir` when not empty; else the executable's
// folder when it is writable and the program is not installed (a build tree
// or an unpacked copy); else $XDG_DATA_HOME/corvane-ftpserver (default
// ~/.local/share/corvane-ftpserver), created (mode 0700) when missing. The
// result is an absolute path without a trailing '/' (except "/").
//
// An installed program never keeps its data beside the executable, not even
// when it runs as root and could write to <prefix>/bin.
std::string ChooseDataFolder(const std::string& explicitDir);

// The folder of the running executable, without a trailing '/'.
std::string ExecutableFolder();

// The installed program's own files for an executable in `exeFolder`: the
// folder <prefix>/share/corvane-ftpserver when `exeFolder` is <prefix>/bin
// and that folder exists; else empty (the program runs from a build tree).
std::string InstalledShareFolder(const std::string& exeFolder);

// Where the files the program ships (language files, manual) are: the
// installed share folder of the running executable, else its own folder.
std::string ShippedFilesFolder();

// Absolute path of the running executable.
std::string ExecutablePath();

// Sets and reads the process-wide data folder. Set once before any thread
// other than the main thread starts.
void SetDataFolder(const std::string& folder);
const std::string& DataFolder();

// DataFolder() + "/" + name.
std::string DataFile(const std::string& name);

}  // namespace corvane::platform
