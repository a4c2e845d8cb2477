#include "stats/csv_export.h"

#include "platform/terminal_text.h"

namespace corvane::stats {

// A field with a separator, a quote or any control character is quoted, so
// that a reader never takes a name's control bytes for structure.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos && !platform::HasControlCharacters(text)) return text;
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
