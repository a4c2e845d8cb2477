#pragma once
// The "--stats ..." command line: a statistics report of the access log,
// printed without starting the server.
//
// Main thread, before any other thread starts.

#include <ostream>
#include <string>
#include <vector>

namespace corvane::app {

// Runs the report for the program's arguments (program name left out,
// "--stats" first) and returns the process exit code.
int RunStatsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvane::app
