#pragma once
// One view's rows as comma-separated values: the four column captions, one
// line per row, and the record-count line last. Fields holding a comma, a
// quote or a line break are quoted, their quotes doubled. The command-line
// report's --csv output and the statistics window's export both write this.
//
// Pure functions; the rows must still be valid (see ViewRows).

#include <ostream>
#include <string>

#include "stats/views.h"

namespace corvane::stats {

std::string CsvField(const std::string& text);

// Writes the rows; returns the stream's state afterwards.
bool WriteCsv(const ViewRows& rows, std::ostream& out);

}  // namespace corvane::stats
