/*
 * Converts between a floating day count (whole days since 30 December 1899 plus a fraction of a
 * day) and platform civil time, and renders FTP listing entries as Unix-style or DOS-style text
 * lines. TIdFTPListItems keeps its items in a chain of blocks, each reserved up front and filled
 * only to its capacity, and indexing walks the blocks in order. AppendText sizes the output once,
 * then AppendLine formats each item according to ListFormat and ends it with CRLF.
 */
#include "ftp/ftp_list.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace corvane::ftp {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days from 30 December 1899 to 1 January 1970.
constexpr std::int64_t kEpochOffset = 25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Jan and Feb are counted as months 11 and 12 of the previous year, so a leap day falls at the
    // end of the shifted year; for the epoch day, y becomes 1969, era 4, yoe 369, doy 306, and the
    // sum comes to exactly 719468, giving 0.
    y -= m <= 2;
    // Rounds the era toward negative infinity, so negative years land in the correct 400-year
    // cycle.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Subtracts the leap days contained in doe before dividing by 365, giving the year within the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the civil year after the shifted year in which they were counted.
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

struct Decoded {
    int year, month, day, hour, minute;
};

Decoded Decode(TDateTime value) {
    const double days = std::floor(value);
    // The small epsilon stops values like 0.75 of a day from rounding down to 17:59; the clamp
    // keeps values just short of midnight at 23:59. Seconds are dropped.
    int minutes = static_cast<int>(std::floor((value - days) * 1440.0 + 1e-6));
    if (minutes > 1439) minutes = 1439;
    Decoded d{};
    // For example, 25569.75 becomes day 0, which is the epoch day, at minute 1080, which is 18:00.
    CivilFromDays(static_cast<std::int64_t>(days) - kEpochOffset, d.year, d.month, d.day);
    d.hour = minutes / 60;
    d.minute = minutes % 60;
    return d;
}

// Right-aligns text; text longer than width is appended whole, so the column widens.
void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

bool IsRecent(const Decoded& d, const platform::SystemTime& today) {
    // The cutoff is the same day number six months back; for example, if today is in month 3,
    // months 9 through 12 of the previous year are the limit. Future timestamps also count as
    // recent.
    const int limitYear = today.month > 6 ? today.year : today.year - 1;
    const int limitMonth = today.month > 6 ? today.month - 6 : today.month + 6;
    if (d.year != limitYear) return d.year > limitYear;
    if (d.month != limitMonth) return d.month > limitMonth;
    return d.day >= today.day;
}

}  // namespace

TDateTime DateTimeFromSystemTime(const platform::SystemTime& t) {
    const auto days = DaysFromCivil(t.year, t.month, t.day) + kEpochOffset;
    const double fraction = (t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0 + t.milliseconds) / 86400000.0;
    return static_cast<double>(days) + fraction;
}

platform::SystemTime SystemTimeFromDateTime(TDateTime value) {
    const Decoded d = Decode(value);
    platform::SystemTime t;
    t.year = static_cast<std::uint16_t>(d.year);
    t.month = static_cast<std::uint16_t>(d.month);
    t.day = static_cast<std::uint16_t>(d.day);
    t.hour = static_cast<std::uint16_t>(d.hour);
    t.minute = static_cast<std::uint16_t>(d.minute);
    const auto civil = static_cast<std::int64_t>(std::floor(value)) - kEpochOffset;
    // Adding 7 before the last modulo keeps the result non-negative for days before the epoch;
    // Sunday counts as 0.
    t.dayOfWeek = static_cast<std::uint16_t>(((civil % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    return t;
}

std::string FormatUnixLine(const TIdFTPListItem& item, const platform::SystemTime& today) {
    std::string line;
    line.reserve(64 + item.EntryName.size());
    const bool directory = item.EntryKind == TIdDirItemType::ditDirectory;
    line.push_back(directory ? 'd' : item.EntryKind == TIdDirItemType::ditSymbolicLink ? 'l' : '-');
    AppendPadded(line, item.PermsUser, 3);
    AppendPadded(line, item.PermsGroup, 3);
    AppendPadded(line, item.PermsOther, 3);
    line.append("   1 ");
    AppendPadded(line, item.OwnerText, 8);
    line.push_back(' ');
    AppendPadded(line, item.GroupText, 8);
    line.push_back(' ');
    // Directories always show size 512, whatever EntrySize holds.
    AppendPadded(line, std::to_string(directory ? 512 : item.EntrySize), 8);
    line.push_back(' ');

    const Decoded d = Decode(item.EntryTime);
    char date[32];
    if (IsRecent(d, today)) {
        // (month + 11) % 12 maps months 1 to 12 onto array indexes 0 to 11.
        std::snprintf(date, sizeof date, "%s %02d %02d:%02d", kMonths[(d.month + 11) % 12], d.day, d.hour, d.minute);
    } else {
        // The trailing space makes the year form 12 characters wide, the same as the time form.
        std::snprintf(date, sizeof date, "%s %02d %04d ", kMonths[(d.month + 11) % 12], d.day, d.year);
    }
    line.append(date).push_back(' ');
    line.append(item.EntryName);
    return line;
}

std::string FormatDosLine(const TIdFTPListItem& item) {
    const Decoded d = Decode(item.EntryTime);
    // Converts to a 12-hour clock: hour 0 shows as 12a and hour 13 as 1p.
    const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
    char date[32];
    // Adding 100 keeps the two-digit year non-negative for negative years.
    std::snprintf(date, sizeof date, "%02d-%02d-%02d  %02d:%02d%c", d.month, d.day, ((d.year % 100) + 100) % 100,
                  hour12, d.minute, d.hour < 12 ? 'a' : 'p');
    std::string line(date);
    line.push_back(' ');
    if (item.EntryKind == TIdDirItemType::ditDirectory) {
        // This marker is 20 characters wide, matching the padded size column.
        line.append("      <DIR>         ");
    } else {
        AppendPadded(line, std::to_string(item.EntrySize), 20);
    }
    line.append("  ").append(item.EntryName);
    return line;
}

void TIdFTPListItems::AppendText(std::string& out, bool namesOnly, const platform::SystemTime& today) const {
    // One allocation for the whole text instead of dozens of regrowths of
    // the session thread's heap on a large folder; a formatted line is the
    // name plus well under kLineRoom characters.
    constexpr std::size_t kLineRoom = 72;
    std::size_t estimate = out.size();
    for (const auto& block : blocks_) {
        // In names-only mode, 2 covers the CRLF.
        for (const auto& item : block) estimate += item.EntryName.size() + (namesOnly ? 2 : kLineRoom);
    }
    out.reserve(estimate);
    for (const auto& block : blocks_) {
        for (const auto& item : block) AppendLine(out, item, namesOnly, today);
    }
}

TIdFTPListItem& TIdFTPListItems::Add() {
    constexpr std::size_t kFirstBlock = 16;
    constexpr std::size_t kLargestBlock = 4096;
    // A new block is started only when there is none or the last one is full; block sizes run 16,
    // 32, 64 and so on, capped at 4096.
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        const std::size_t size = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity() * 2, kLargestBlock);
        blocks_.emplace_back().reserve(size);
    }
    ++count_;
    return blocks_.back().emplace_back();
}

TIdFTPListItem& TIdFTPListItems::operator[](std::size_t i) {
    // Shares the const lookup, including its bounds check.
    return const_cast<TIdFTPListItem&>(static_cast<const TIdFTPListItems&>(*this)[i]);
}

const TIdFTPListItem& TIdFTPListItems::operator[](std::size_t i) const {
    // For example, with a first block of 16 items, i = 20 finds index 4 in the second block. An
    // index past the end throws.
    for (const auto& block : blocks_) {
        if (i < block.size()) return block[i];
        i -= block.size();
    }
    throw std::out_of_range("listing item");
}

void TIdFTPListItems::AppendLine(std::string& out, const TIdFTPListItem& item, bool namesOnly,
                                 const platform::SystemTime& today) const {
    if (namesOnly) {
        out.append(item.EntryName);
    } else {
        switch (ListFormat) {
            case TIdFTPListFormat::flfUnix:
            case TIdFTPListFormat::flfVax: out.append(FormatUnixLine(item, today)); break;
            case TIdFTPListFormat::flfDos: out.append(FormatDosLine(item)); break;
            case TIdFTPListFormat::flfNone: out.append(item.RawText); break;
            case TIdFTPListFormat::flfCustom:
                // With no handler set, the entry becomes an empty line, but it still gets its
                // CRLF.
                if (OnGetCustomListFormat) out.append(OnGetCustomListFormat(item));
                break;
        }
    }
    out.append("\r\n");
}

}  // namespace corvane::ftp
