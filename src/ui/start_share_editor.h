#pragma once
// The /ADD switch of a start with a display: the share editor opens for the
// anonymous account with the folder filled in and its name proposed; OK
// adds the share (and shows its address while the ShowShareInfo setting is
// on), Cancel asks the program to end.
//
// Main thread, during start-up, after the accounts, the settings and the
// language have been loaded and the application object exists.

#include <string>

namespace corvane::ui {

enum class StartShareResult { kAdded, kCancelled };

// `folder` as the switches look it up (absolute, no trailing '/'); `port`
// the port the server will listen on, for the address.
StartShareResult AddShareAtStart(const std::string& folder, int port);

}  // namespace corvane::ui
