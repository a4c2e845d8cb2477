/*
 * Turns the report's argument list into ReportOptions. ParseReportOptions walks the arguments once
 * and hands each option's value to a small parser (view name, day, sort spec, number); each parser
 * throws ReportUsageError on a bad value. The rules that span several options are checked after
 * the walk: the filter field is kept as text until the view is known, and the order of the from
 * and to days is checked last. ReportUsage is the help text printed with such an error.
 */
#include "app/stats_report_options.h"

#include <charconv>
#include <chrono>

namespace corvane::app {

namespace {

using stats::kColumnCount;
using stats::kViewCount;
using stats::SortState;
using stats::View;

// Indexed by View value: ParseView casts the matching index to View, so this order must follow the
// order of stats::View.
const char* const kViewNames[kViewCount] = {"hosts", "shares", "files", "logins", "host-details", "share-details"};

View ParseView(const std::string& text) {
    for (int v = 0; v < kViewCount; ++v)
        if (text == kViewNames[v]) return static_cast<View>(v);
    throw ReportUsageError("unknown view \"" + text + "\"");
}

// A whole decimal number, nothing else.
std::optional<int> ParseNumber(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars refuses spaces and a leading '+', so " 3" and "+3" fail. A trailing character
    // leaves end short of the text's end, and a value too large for int sets an error code. A
    // leading '-' parses, so callers must refuse negatives themselves.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

platform::SystemTime ParseDay(const std::string& option, const std::string& text) {
    const auto bad = [&] { return ReportUsageError(option + " wants a day as YYYY-MM-DD, not \"" + text + "\""); };
    // Shape first: exactly ten characters with dashes at positions 4 and 7; the three number
    // fields are then parsed separately.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') throw bad();
    const auto year = ParseNumber(std::string_view(text).substr(0, 4));
    const auto month = ParseNumber(std::string_view(text).substr(5, 2));
    const auto day = ParseNumber(std::string_view(text).substr(8, 2));
    // Zero is refused here because chrono takes year 0 as a valid year. Months and days that are
    // too large, such as the 30th of February, pass this line and are refused by ok() below.
    if (!year || !month || !day || *year < 1 || *month < 1 || *day < 1) throw bad();
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) throw bad();
    // Only year, month and day are set; the other fields of SystemTime keep their defaults.
    platform::SystemTime t;
    t.year = static_cast<std::uint16_t>(static_cast<int>(date.year()));
    t.month = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
    t.day = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
    return t;
}

SortState ParseSort(const std::string& text) {
    std::string_view column = text;
    SortState sort;
    // The text after the first colon must be exactly asc or desc. For example, "2:desc" gives
    // column 2 descending, while a bare "2" keeps SortState's default direction.
    if (const std::size_t colon = column.find(':'); colon != std::string_view::npos) {
        if (column.substr(colon + 1) != "desc" && column.substr(colon + 1) != "asc")
            throw ReportUsageError("--sort wants N, N:asc or N:desc, not \"" + text + "\"");
        sort.descending = column.substr(colon + 1) == "desc";
        column = column.substr(0, colon);
    }
    const auto n = ParseNumber(column);
    if (!n || *n < 0 || *n >= kColumnCount)
        throw ReportUsageError("--sort wants a column from 0 to 3, not \"" + text + "\"");
    sort.column = *n;
    return sort;
}

}  // namespace

const char* ReportUsage() {
    return "usage: corvane-ftpserver --stats VIEW [--data-dir DIR] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
           "           [--host H] [--share S] [--filter TEXT] [--filter-field N] [--sort N[:desc]] [--csv]\n"
           "  VIEW: hosts, shares, files, logins, host-details, share-details\n"
           "  --to defaults to today, --from to today (or to --to when that is earlier)\n"
           "  --filter-field numbers the view's filter fields from 0:\n"
           "    hosts: 0 host, 1 path        shares: 0 share, 1 host        files: 0 file, 1 host\n"
           "    logins: 0 login, 1 host      host-details: 0 action, 1 path, 2 user\n"
           "    share-details: 0 host, 1 action, 2 path\n"
           "  --sort numbers the four columns from 0\n";
}

ReportOptions ParseReportOptions(const std::vector<std::string>& args) {
    ReportOptions o;
    bool haveView = false;
    std::optional<std::string> filterField;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --csv is the only option without a value.
        if (arg == "--csv") {
            o.csv = true;
            continue;
        }
        static const char* const kWithValue[] = {"--stats", "--data-dir", "--from",         "--to",  "--host",
                                                 "--share", "--filter",   "--filter-field", "--sort"};
        bool known = false;
        // Every other argument must be one of these names, so a bare word or an unknown option
        // stops the parse.
        for (const char* name : kWithValue) known = known || arg == name;
        if (!known) throw ReportUsageError("unknown argument \"" + arg + "\"");
        if (i + 1 >= args.size()) throw ReportUsageError(arg + " needs a value");
        // The next argument is taken as the value even when it starts with "--", so "--host --csv"
        // sets host to "--csv". A repeated option overwrites the earlier one, so the last one
        // wins.
        const std::string& value = args[++i];
        if (arg == "--stats") {
            o.view = ParseView(value);
            haveView = true;
        } else if (arg == "--data-dir") {
            o.dataDir = value;
        } else if (arg == "--from") {
            o.from = ParseDay(arg, value);
        } else if (arg == "--to") {
            o.to = ParseDay(arg, value);
        } else if (arg == "--host") {
            o.host = value;
        } else if (arg == "--share") {
            o.share = value;
        } else if (arg == "--filter") {
            o.filter = value;
        } else if (arg == "--filter-field") {
            filterField = value;
        } else {
            o.sort = ParseSort(value);
        }
    }
    if (!haveView) throw ReportUsageError("--stats needs a view");
    if (filterField) {
        // Checked here, once the view is known, whatever the order of the
        // arguments.
        const auto n = ParseNumber(*filterField);
        const int items = static_cast<int>(stats::FilterFieldsOf(o.view).size());
        if (!n || *n < 0 || *n >= items)
            throw ReportUsageError("--filter-field wants a number from 0 to " + std::to_string(items - 1) +
                                   " for this view, not \"" + *filterField + "\"");
        o.filterItem = *n;
    }
    // Only checked when both days are given; a lone --from later than today is not refused here.
    if (o.from && o.to && platform::CompareTimes(*o.from, *o.to) > 0) throw ReportUsageError("--from is after --to");
    return o;
}

}  // namespace corvane::app
