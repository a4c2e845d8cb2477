#pragma once
// The data folder: where the program keeps its settings, account files, block
// file, access log, language files and icons.
//
// Chosen once at start-up (main thread) and read from any thread afterwards.

#include <string>

namespace corvane::platform {

inline constexpr const char* kProgramBaseName = "corvane-ftpserver";

// Picks the data folder: `explicitDir` when not empty; else the executable's
// folder when it is writable; else $XDG_DATA_HOME/corvane-ftpserver (default
// ~/.local/share/corvane-ftpserver), created (mode 0700) when missing. The result is an
// absolute path without a trailing '/' (except "/").
std::string ChooseDataFolder(const std::string& explicitDir);

// The folder of the running executable, without a trailing '/'.
std::string ExecutableFolder();

// Absolute path of the running executable.
std::string ExecutablePath();

// Sets and reads the process-wide data folder. Set once before any thread
// other than the main thread starts.
void SetDataFolder(const std::string& folder);
const std::string& DataFolder();

// DataFolder() + "/" + name.
std::string DataFile(const std::string& name);

}  // namespace corvane::platform
