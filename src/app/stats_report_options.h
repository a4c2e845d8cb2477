#pragma once
// The command line of the statistics report, parsed and checked.
//
// Pure functions; any thread.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/local_time.h"
#include "stats/views.h"

namespace corvane::app {

// An argument of the report that cannot be used; what() says which and why.
class ReportUsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct ReportOptions {
    stats::View view = stats::View::kHosts;
    std::string dataDir;
    std::optional<platform::SystemTime> from;
    std::optional<platform::SystemTime> to;
    std::optional<std::string> host;
    std::optional<std::string> share;
    std::string filter;
    int filterItem = 0;
    stats::SortState sort;
    bool csv = false;
};

// Throws ReportUsageError for an unknown option, a missing or malformed
// value, a filter item or column the view does not have, or from after to.
ReportOptions ParseReportOptions(const std::vector<std::string>& args);

// The help text printed after a usage error.
const char* ReportUsage();

}  // namespace corvane::app
