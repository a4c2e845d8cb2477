#include "app/stats_command.h"

namespace corvane::app {

// The report itself belongs to the statistics library; until that library
// offers it, the command says plainly that it cannot run and fails.
int RunStatsCommand(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "statistics report not available\n";
    return 1;
}

}  // namespace corvane::app
