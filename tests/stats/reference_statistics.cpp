/*
 * Recomputes the statistics views from a plain in-memory table of access records. Load fills the
 * table in file order. Build walks the table from the last record back to the first, keeping
 * records whose day lies in the period and whose chosen field contains the filter. Views 4 and 5
 * list those records one per row; views 0 to 3 emit one row per key, at that key's last qualifying
 * record, with a count of qualifying records up to it. Sort then orders the built rows by a
 * comparison chosen from the column's caption text, so it expects captions as Build made them.
 */
#include "reference_statistics.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

#include "platform/text.h"
#include "support/system_time.h"

namespace corvane::stats::reference {

namespace {

// Takes the characters after the first one, up to the next slash or backslash, without checking
// that the first character is a separator. So "/Music/Rock" and "/Music" give "Music", while "/"
// or "" give an empty text.
std::string Top(const std::string& path) {
    if (path.size() < 2) return "";
    std::string out;
    for (std::size_t i = 1; i < path.size() && path[i] != '/' && path[i] != '\\'; ++i) out += path[i];
    return out;
}

// Counts both kinds of separator, except that the root "/" counts as 0. So "/Music" gives 1 and
// "/Music\Rock" gives 2, and only a listing of a share's own top level has exactly 1.
int Separators(const std::string& path) {
    if (path == "/") return 0;
    return static_cast<int>(std::count(path.begin(), path.end(), '/') + std::count(path.begin(), path.end(), '\\'));
}

// Kinds 1 and 3 both read as a connect; any kind not listed, such as 99, takes the unknown-action
// text.
std::string Action(int kind, const StatsTexts& t) {
    switch (kind) {
        case 1:
        case 3: return t.Get("msgConnect");
        case 2: return t.Get("msgDisconnect");
        case 16: return t.Get("msgChangeDirectory");
        case 17: return t.Get("msgListDirectory");
        case 18: return t.Get("msgMakeDirectory");
        case 19: return t.Get("msgRemoteDirectory");
        case 33: return t.Get("msgDeleteFile");
        case 34: return t.Get("msgRenameFile");
        case 35: return t.Get("msgRetriveFile");
        case 36: return t.Get("msgStoreFile");
        case 49: return t.Get("msgAddOrChangeShare");
        case 51: return t.Get("msgDeleteShare");
        default: return t.Get("msgUnknowAction");
    }
}

// Zero-pads every field to two digits and the year to four, giving for example "09:05:03
// 07-12-2026"; TimeValue reads this layout back by position.
std::string Time(const platform::SystemTime& t) {
    char b[64];
    std::snprintf(b, sizeof b, "%2.2d:%2.2d:%2.2d %2.2d-%2.2d-%4.4d", t.hour, t.minute, t.second, t.day, t.month,
                  t.year);
    return b;
}

bool SameText(const std::string& a, const std::string& b) { return platform::CompareNoCase(a, b) == 0; }

// Compares only year, month and day, so a period given with times of day still covers the whole
// from-day and to-day.
int DayOrder(const platform::SystemTime& a, const platform::SystemTime& b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

// Views 0 and 3 take kinds 1 and 3, view 1 takes kind 17 on a path with exactly one separator, and
// view 2 takes kinds 33 to 36. The detail views 4 and 5 never qualify here, because Build handles
// them earlier.
bool Qualifies(int view, const records::AccessRecord& r) {
    switch (view) {
        case 0:
        case 3: return r.kind == 1 || r.kind == 3;
        case 1: return r.kind == 17 && Separators(r.path) == 1;
        case 2: return r.kind == 33 || r.kind == 34 || r.kind == 35 || r.kind == 36;
        default: return false;
    }
}

// The key is the host in view 0, the user in view 3, and the whole path in views 1 and 2; Build
// matches keys with case ignored.
const std::string& Key(int view, const records::AccessRecord& r) {
    return view == 0 ? r.host : view == 3 ? r.user : r.path;
}

// For kinds 49 and 51 the path column shows the record's detail text instead of its path.
std::string Shown(const records::AccessRecord& r) { return r.kind == 49 || r.kind == 51 ? r.detail : r.path; }

// Folds only a-z to upper case and compares unsigned bytes, so "_" (95) sorts after every letter:
// "A" < "b" < "_x". When one text is a prefix of the other, the shorter comes first.
int TextCompare(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x - y;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Four dotted numbers of 0..255, or -1.
long long Address(const std::string& text) {
    unsigned a, b, c, d;
    char tail;
    // The trailing %c makes sscanf return 5 when anything follows the fourth number, so
    // "10.0.0.1.5" is refused; %3u stops each number after three digits.
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4) return -1;
    if (a > 255 || b > 255 || c > 255 || d > 255) return -1;
    // sscanf skips blanks and takes signs; insist on digits and dots only.
    if (text.find_first_not_of("0123456789.") != std::string::npos) return -1;
    return (static_cast<long long>(a) << 24) | (b << 16) | (c << 8) | d;
}

int HostCompare(const std::string& a, const std::string& b) {
    const long long x = Address(a), y = Address(b);
    if (x < 0 && y < 0) return TextCompare(a, b);
    if (x < 0) return -1;
    if (y < 0) return 1;
    return x == y ? 0 : (x > y ? 1 : -1);
}

// Reads "HH:MM:SS DD-MM-YYYY" back by character positions.
long long TimeValue(const std::string& text) {
    // Reads the numbers where Time writes them: hour at 0, minute at 3, second at 6, day at 9,
    // month at 12 and a four-digit year at 15. std::stoi throws if a cell holds no digits there.
    auto num = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
    return platform::ToMilliseconds(
        corvane::testing::MakeTime(num(15, 4), num(12, 2), num(9, 2), num(0, 2), num(3, 2), num(6, 2)));
}

}  // namespace

void ReferenceStatistics::Load(const std::string& logPath) {
    // Clearing first makes a second Load replace the table; reading stops at the first record that
    // fails to read.
    table_.clear();
    records::AccessLogFile f = records::OpenAccessLogForReading(logPath);
    if (!f) return;
    records::AccessRecord r;
    while (records::ReadAccessRecord(f, r)) table_.push_back(r);
    records::CloseAccessLog(f);
}

Result ReferenceStatistics::Build(const Inputs& in) {
    // Rows are views 0 to 5 and columns are filter items 0 to 2, each holding a filter field or -1
    // where the view has no such item. A -1, or an item outside 0..2, leaves filterField_ as the
    // last Build set it. in.view indexes this table and kCaptions directly, so it must lie in
    // 0..5.
    static const int kFields[6][3] = {{0, 1, -1}, {3, 0, -1}, {1, 0, -1}, {2, 0, -1}, {4, 1, 2}, {0, 4, 1}};
    if (in.filterItem >= 0 && in.filterItem < 3 && kFields[in.view][in.filterItem] >= 0)
        filterField_ = kFields[in.view][in.filterItem];
    // Upper-casing both the filter and each field value makes the substring match ignore case; an
    // empty filter skips matching entirely.
    const std::string filter = platform::ToUpper(in.filterText);

    static const char* const kCaptions[6][4] = {
        {"msgHost", "msgAccessCount", "msgLastAccess", "msgLastPath"},
        {"msgShares", "msgAccessCount", "msgLastAccess", "msgLastHost"},
        {"msgFile", "msgAccessCount", "msgLastAccess", "msgLastHost"},
        {"msgLogin", "msgAccessCount", "msgLastHost", "msgLastAccess"},
        {"msgTime", "msgAction", "msgPath", "msgUser"},
        {"msgTime", "msgAction", "msgPath", "msgHost"},
    };
    Result result;
    for (int c = 0; c < 4; ++c) result.captions[c] = texts_.Get(kCaptions[in.view][c]);

    const int n = static_cast<int>(table_.size());
    // Walking from the end gives rows in reverse table order, which the stable sort in Sort keeps
    // among equal cells.
    for (int i = n - 1; i >= 0; --i) {
        const records::AccessRecord& r = table_[i];
        // Skips records dated before the from-day or after the to-day.
        if (DayOrder(in.from, r.time) > 0 || DayOrder(r.time, in.to) > 0) continue;
        if (!filter.empty()) {
            std::string value;
            switch (filterField_) {
                case 0: value = r.host; break;
                case 1: value = r.path; break;
                case 2: value = r.user; break;
                case 3: value = Top(r.path); break;
                default: value = Action(r.kind, texts_); break;
            }
            if (platform::ToUpper(value).find(filter) == std::string::npos) continue;
        }
        if (in.view == 4) {
            // An empty selected host matches nothing; otherwise the host matches with case
            // ignored.
            if (in.selectedHost.empty() || !SameText(r.host, in.selectedHost)) continue;
            result.rows.push_back({Time(r.time), Action(r.kind, texts_), Shown(r), r.user});
            continue;
        }
        if (in.view == 5) {
            // The share is the top folder of the record's path, so "music" selects "/Music/a" as
            // well as share changes on "/Music".
            if (in.selectedShare.empty() || !SameText(Top(r.path), in.selectedShare)) continue;
            result.rows.push_back({Time(r.time), Action(r.kind, texts_), Shown(r), r.host});
            continue;
        }
        if (!Qualifies(in.view, r)) continue;
        bool newer = false;
        // Any later qualifying record with the same key hides this one, whether or not that record
        // lies in the period or matches the filter. So a key whose last login falls after the
        // period shows no row at all.
        for (int j = i + 1; j < n && !newer; ++j)
            newer = Qualifies(in.view, table_[j]) && SameText(Key(in.view, table_[j]), Key(in.view, r));
        if (newer) continue;
        int count = 0;
        // The count covers this record and every earlier qualifying record with the same key,
        // again regardless of period and filter: four logins of one host give "4".
        for (int j = 0; j <= i; ++j)
            count += Qualifies(in.view, table_[j]) && SameText(Key(in.view, table_[j]), Key(in.view, r));
        const std::string cnt = std::to_string(count);
        switch (in.view) {
            case 0: result.rows.push_back({r.host, cnt, Time(r.time), r.path}); break;
            case 1: result.rows.push_back({Top(r.path), cnt, Time(r.time), r.host}); break;
            case 2: result.rows.push_back({r.path, cnt, Time(r.time), r.host}); break;
            default: result.rows.push_back({r.user, cnt, r.host, Time(r.time)}); break;
        }
    }
    // The count is of rows built, not of table records.
    result.recordCount = texts_.Get("msgRecordCount") + ": " + std::to_string(result.rows.size());
    return result;
}

void ReferenceStatistics::Sort(Result& result, int column, bool descending) const {
    // The comparison follows the caption of the sort column.
    const std::string& caption = result.captions[column];
    // Matches the column's caption against the translated text of each key, so the comparison
    // follows whatever language built the captions; the first branch whose text matches wins.
    auto is = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (caption == texts_.Get(k)) return true;
        return false;
    };
    std::function<int(const std::string&, const std::string&)> compare;
    if (is({"msgShares", "msgFile", "msgLogin", "msgAction", "msgUser", "msgPath", "msgLastPath"})) {
        compare = TextCompare;
    } else if (is({"msgAccessCount"})) {
        // Counts compare as numbers, so "9" sorts before "10".
        compare = [](const std::string& a, const std::string& b) {
            const long x = std::stol(a), y = std::stol(b);
            return x == y ? 0 : (x > y ? 1 : -1);
        };
    } else if (is({"msgTime", "msgLastAccess"})) {
        compare = [](const std::string& a, const std::string& b) {
            const long long x = TimeValue(a), y = TimeValue(b);
            return x == y ? 0 : (x > y ? 1 : -1);
        };
    } else if (is({"msgHost", "msgLastHost"})) {
        compare = HostCompare;
    } else {
        // A caption matching none of the keys compares all rows equal, leaving the built order.
        compare = [](const std::string&, const std::string&) { return 0; };
    }
    std::stable_sort(result.rows.begin(), result.rows.end(), [&](const Cells& a, const Cells& b) {
        // Descending swaps the arguments rather than reversing the result, so rows with equal
        // cells keep their built order in both directions.
        return descending ? compare(b[column], a[column]) < 0 : compare(a[column], b[column]) < 0;
    });
}

}  // namespace corvane::stats::reference
