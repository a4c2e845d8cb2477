#pragma once
// The autostart entry: an XDG autostart file,
// $XDG_CONFIG_HOME/autostart/corvane-ftpserver.desktop (XDG_CONFIG_HOME
// defaults to ~/.config), whose Exec= line starts the executable given by its
// full path in double quotes. The program starts with the desktop session
// while the file exists.
//
// The path is escaped as desktop entries require, so a path with spaces,
// quotes, '$', '%', '\' or line breaks still gives an entry that starts
// exactly that executable.
//
// Thread-safe in itself (each call opens and closes the file), but meant for
// the main thread.

#include <string>
#include <vector>

namespace corvane::platform {

// Whether this process may write or remove the entry on the user's behalf.
// Off until the desktop program turns it on: a headless run, a test or a
// statistics report never touches the user's desktop session. The writers
// below do not look at it; their callers do.
void PermitAutostartChanges(bool permitted);
bool AutostartChangesPermitted();

// Arguments written after the executable on the Exec= line (each quoted),
// so that the entry starts the program on the data folder it was written
// from, e.g. {"--data-dir", "/home/u/corvane"}. None by default.
void SetAutostartArguments(std::vector<std::string> arguments);

// Full path of the autostart file; empty when neither XDG_CONFIG_HOME nor a
// home folder is known.
std::string AutostartEntryPath();

// The text of the Exec= line's value for `executablePath`: the quoted and
// escaped path, then the autostart arguments, each quoted and escaped.
std::string AutostartExecValue(const std::string& executablePath);

// Writes the entry for `executablePath` (creating the folders), replacing the
// file atomically. False when it cannot be written; nothing else is reported.
bool WriteAutostartEntry(const std::string& executablePath);

// Deletes the entry; true when no entry is left.
bool RemoveAutostartEntry();

// True when the entry exists and its Exec= value equals, ignoring case, the
// value for `executablePath`.
bool AutostartEntryNames(const std::string& executablePath);

}  // namespace corvane::platform
