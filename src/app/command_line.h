#pragma once
// The program's command line:
//
//   corvane-ftpserver [--headless] [--data-dir DIR] [--port N]
//                     [--ban-after N] [--ban-minutes M] [--max-per-address N]
//                     [--throttle-loopback] [--login-timeout S] [--idle-timeout S]
//                     [--listen ADDRESS]... [--passive-ports FIRST-LAST]
//                     [--passive-address ADDRESS]
//                     [/ADD folder] [/DELETE folder]
//   corvane-ftpserver --help | --version | --stats ...
//
// Options and switches are compared without case: the "--" options with
// ASCII folding, the switches as the folder menu writes them, with the
// text comparison of the rest of the program. The "--" options are the
// program's own; every other argument is left, in order, for the folder
// switches, which the switch walk reads like the folder menu of the desktop
// expects: each switch takes the argument after it, so a switch that is the
// last argument is ignored, and any other argument is passed over.
//
// Plain functions of their arguments; any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/network.h"
#include "config/protection.h"

namespace corvane::app {

struct CommandLine {
    enum class Action { kRun, kHelp, kVersion, kStats, kError };
    Action action = Action::kRun;
    bool headless = false;
    std::string dataDir;                     // empty: the default data folder
    std::optional<int> port;                 // overrides the stored port for this run
    config::ProtectionOverrides protection;  // the protection options given
    config::NetworkOverrides network;        // the listen and passive options given
    std::vector<std::string> switches;       // the arguments left for the switch walk
    std::vector<std::string> statsArgs;      // every argument, for the statistics report
    std::string error;                       // what was wrong, for kError
};

// Reads the arguments (program name left out).
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text printed by --help.
std::string UsageText();

// What the switch walk did.
struct SwitchOutcome {
    bool workDone = false;          // a switch added or removed a share
    bool endAfterSwitches = false;  // the program should end after saving
};

// The work behind the two switches. `add` returns true when the share was
// added; `remove` returns true when a share was found and removed.
struct SwitchActions {
    std::function<bool(const std::string& folder)> add;
    std::function<bool(const std::string& folder)> remove;
};

// Walks the switch arguments: /ADD takes the next argument as a folder and,
// when it was added, steps over it; /DELETE takes the next argument as a
// folder, and a removal ends the program after the start-up saves.
SwitchOutcome WalkSwitches(const std::vector<std::string>& switches, const SwitchActions& actions);

}  // namespace corvane::app
