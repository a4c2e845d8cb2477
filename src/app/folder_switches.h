#pragma once
// The work of the /ADD and /DELETE switches on the anonymous account (slot 0
// of the account table), without windows.
//
// Main thread, during start-up, after the anonymous account, the settings
// and the language have been loaded.

#include <ostream>
#include <string>

namespace corvane::app {

// Shares `folder` as the share editor would with OK pressed at once: the
// folder made absolute against the current folder, the name derived from it,
// read only and visible, the kind-49 record written and the account saved.
// A refusal (missing folder, folder already shared, no usable name) is
// written as one line to `err` and adds nothing. True when the share was
// added.
bool AddFolderSwitch(const std::string& folder, std::ostream& err);

// Removes the anonymous account's share whose local folder is `folder`
// (made absolute, trailing '/' dropped, compared without case) and saves the
// account. True when a share was removed.
bool DeleteFolderSwitch(const std::string& folder);

// The folder as the switches look it up: absolute against the current
// folder, "." and ".." resolved by name (links are not followed), without a
// trailing '/' except for "/".
std::string SwitchFolderPath(const std::string& folder);

}  // namespace corvane::app
