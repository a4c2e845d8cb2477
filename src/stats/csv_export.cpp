#include "stats/csv_export.h"

namespace corvane::stats {

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

namespace {

void WriteLine(const std::array<std::string, kColumnCount>& line, std::ostream& out) {
    for (int c = 0; c < kColumnCount; ++c) out << (c ? "," : "") << CsvField(line[c]);
    out << '\n';
}

}  // namespace

bool WriteCsv(const ViewRows& rows, std::ostream& out) {
    WriteLine(rows.Captions(), out);
    for (std::size_t i = 0; i < rows.Size(); ++i) WriteLine(rows.Cells(i), out);
    out << CsvField(rows.RecordCountText()) << '\n';
    return out.good();
}

}  // namespace corvane::stats
