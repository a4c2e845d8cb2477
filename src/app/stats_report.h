#pragma once
// The statistics report of the command line: one view of the access log
// printed as aligned text or CSV, for users without the statistics window.
//
//   --stats VIEW [--data-dir DIR] [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//       [--host H] [--share S] [--filter TEXT] [--filter-field N]
//       [--sort N[:desc]] [--csv]
//
// VIEW is hosts, shares, files, logins, host-details or share-details. The
// period is from..to: to defaults to today, from to today or to the to-day
// when that is earlier. --filter-field and --sort take the view's
// filter-list item and column numbers, counted from 0. The detail views
// show --host / --share, or the first host or share of the log when none is
// given. The log and the language are the ones the settings of the data
// folder name.
//
// Main thread only, before other threads start: it sets the process's data
// folder and loads the language table.

#include <ostream>
#include <string>
#include <vector>

namespace corvane::app {

// Runs the report for the program's arguments (program name left out; the
// "--stats VIEW" pair may stand anywhere among them). Prints the captions,
// the rows and the record-count line to `out` (aligned text with control
// characters escaped, or CSV with such fields quoted) and returns 0; a wrong
// argument prints the reason and the usage to `err` and returns 2; output
// that cannot be written returns 1.
int RunStatsReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvane::app
