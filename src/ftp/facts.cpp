/*
 * Converts between time points and the fourteen-digit UTC form, and writes the requested facts of
 * an entry as name=value; pairs. It also maps lists of fact names to and from the fact:: flag
 * bits. One table, kFactNames, drives both ParseFactNames and FactNames, so names are accepted and
 * listed in its order; AppendFacts writes the facts in that same order.
 */
#include "ftp/facts.h"

#include <array>
#include <cstdio>

#include "platform/ascii.h"

namespace corvane::ftp {
namespace {

using namespace std::chrono;

struct FactName {
    unsigned flag;
    std::string_view name;
};

// One row per flag. A fact added here is accepted by ParseFactNames and named by FactNames, but
// AppendFacts needs its own line for it.
constexpr std::array<FactName, 5> kFactNames = {{
    {fact::kType, "type"},
    {fact::kSize, "size"},
    {fact::kModify, "modify"},
    {fact::kPerm, "perm"},
    {fact::kUnique, "unique"},
}};

// The value of `digits` decimal digits at the front of `text`, which is
// then consumed; -1 when they are not all digits.
int TakeNumber(std::string_view& text, std::size_t digits) {
    // Both failure paths return before remove_prefix, so on -1 nothing is consumed.
    if (text.size() < digits) return -1;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(digits);
    return value;
}

}  // namespace

std::string CompactTime(sys_seconds time) {
    // floor gives the day at or before `time`, so the time of day stays non-negative even before
    // 1970: one second before the epoch is 1969-12-31 23:59:59.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    // Fixed widths give exactly fourteen characters for years 0 to 9999, the width that
    // ParseCompactTime expects back.
    std::snprintf(text, sizeof text, "%04d%02u%02u%02ld%02ld%02ld", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()), static_cast<long>(clock.seconds().count()));
    return text;
}

std::optional<sys_seconds> ParseCompactTime(std::string_view text) {
    const int y = TakeNumber(text, 4);
    const int mo = TakeNumber(text, 2);
    const int d = TakeNumber(text, 2);
    const int h = TakeNumber(text, 2);
    const int mi = TakeNumber(text, 2);
    const int s = TakeNumber(text, 2);
    // Every field must be present and all digits: "2024030514" fails at the minutes, which get -1.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    if (!text.empty()) {
        // Only a dot followed by at least one digit is allowed after the seconds. "." alone or
        // ".5z" fails, and a valid fraction is checked but then dropped.
        if (text.front() != '.' || text.size() == 1) return std::nullopt;
        for (char c : text.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // date.ok() rejects days such as 20230230. Seconds up to 60 admit a leap second, which adds up
    // to second zero of the next minute.
    if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

void AppendFacts(std::string& out, const ListEntry& entry, unsigned facts) {
    const bool folder = entry.type == EntryType::kFolder;
    if (facts & fact::kType) out.append(folder ? "type=dir;" : "type=file;");
    // A folder gets no size pair even when kSize is asked for.
    if ((facts & fact::kSize) && !folder) out.append("size=").append(std::to_string(entry.size)).push_back(';');
    if ((facts & fact::kModify) && entry.modifiedAt)
        out.append("modify=").append(CompactTime(*entry.modifiedAt)).push_back(';');
    if ((facts & fact::kPerm) && !entry.rights.empty()) out.append("perm=").append(entry.rights).push_back(';');
    if ((facts & fact::kUnique) && !entry.unique.empty()) out.append("unique=").append(entry.unique).push_back(';');
}

// Pieces are split on ';' and compared without regard to case. Empty pieces from "type;;" or a
// trailing ';' match nothing, and "TYPE;Size" gives kType|kSize.
unsigned ParseFactNames(std::string_view list) {
    unsigned facts = 0;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        const std::string_view name = list.substr(0, end);
        for (const FactName& known : kFactNames) {
            if (platform::EqualsAsciiNoCase(name, known.name)) facts |= known.flag;
        }
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return facts;
}

// kType|kSize gives "type;size;". With marked it gives "type*;size*;modify;perm;unique;".
std::string FactNames(unsigned facts, bool marked) {
    std::string text;
    for (const FactName& known : kFactNames) {
        const bool chosen = (facts & known.flag) != 0;
        if (!chosen && !marked) continue;
        text.append(known.name);
        if (marked && chosen) text.push_back('*');
        text.push_back(';');
    }
    return text;
}

}  // namespace corvane::ftp
