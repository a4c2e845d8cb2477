/*
 * Turns a folder listing into the text sent over the data connection. Entries are either stored in
 * Listing's blocks or pulled one at a time from its source. AppendEntryLine writes one line per
 * entry: the bare name, the UNIX or DOS style, or the facts followed by the name.
 * ListingText::Next sends the stored entries first, then the source's entries in chunks of about
 * chunkBytes_.
 */
#include "ftp/listing.h"

#include <algorithm>
#include <cstdio>

#include "ftp/facts.h"

namespace corvane::ftp {
namespace {

using namespace std::chrono;

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Broken {
    int year;
    unsigned month, day;
    long hour, minute;
};

Broken Break(LocalTime time) {
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    // Seconds are dropped: 14:07:59 gives hour 14, minute 7.
    const hh_mm_ss clock{floor<minutes>(time - day)};
    return {int(date.year()), unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
            clock.minutes().count()};
}

void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
    // Text longer than the width is kept whole and widens the column.
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

// Recent: on or after the same day six months before today.
bool IsRecent(const Broken& d, local_days today) {
    const year_month_day now{today};
    const int month = static_cast<int>(unsigned(now.month()));
    // The limit is six months back and falls in last year for January to June: today at month 3,
    // day 15 puts it at month 9, day 15 of the previous year. Any later year counts as recent, and
    // so do future dates. A limit month shorter than today's day number admits none of its days.
    const int limitYear = month > 6 ? int(now.year()) : int(now.year()) - 1;
    const int limitMonth = month > 6 ? month - 6 : month + 6;
    if (d.year != limitYear) return d.year > limitYear;
    if (static_cast<int>(d.month) != limitMonth) return static_cast<int>(d.month) > limitMonth;
    return d.day >= unsigned(now.day());
}

}  // namespace

LocalTime LocalTimeOf(const platform::SystemTime& t) {
    const local_days day{year{t.year} / static_cast<int>(t.month) / static_cast<int>(t.day)};
    return day + hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

ListEntry& Listing::Add() {
    constexpr std::size_t kFirstBlock = 16;
    constexpr std::size_t kLargestBlock = 4096;
    // Blocks hold 16, 32 and so on up to 4096 entries: 20,000 entries fill nine growing blocks
    // (8,176 entries) and three of 4096, twelve in all. emplace_back never passes a block's
    // capacity, so earlier references stay valid.
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        const std::size_t size = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity() * 2, kLargestBlock);
        blocks_.emplace_back().reserve(size);
    }
    ++size_;
    return blocks_.back().emplace_back();
}

std::string FormatUnixLine(const ListEntry& entry, local_days today) {
    std::string line;
    line.reserve(64 + entry.name.size());
    const bool folder = entry.type == EntryType::kFolder;
    line.push_back(folder ? 'd' : entry.type == EntryType::kLink ? 'l' : '-');
    AppendPadded(line, entry.permissions, 9);
    line.append("   1 ");
    AppendPadded(line, entry.owner, 8);
    line.push_back(' ');
    AppendPadded(line, entry.group, 8);
    line.push_back(' ');
    // Folders show 512 whatever their size, and the link count is always 1.
    AppendPadded(line, std::to_string(folder ? 512 : entry.size), 8);
    line.push_back(' ');

    const Broken d = Break(entry.modified);
    char date[32];
    if (IsRecent(d, today)) {
        // (d.month + 11) % 12 maps month 1 to index 0 ("Jan") and 12 to 11; an older entry shows
        // its year right-aligned in five columns instead of the time.
        std::snprintf(date, sizeof date, "%s %02u %02ld:%02ld", kMonths[(d.month + 11) % 12], d.day, d.hour, d.minute);
    } else {
        std::snprintf(date, sizeof date, "%s %02u %5d", kMonths[(d.month + 11) % 12], d.day, d.year);
    }
    line.append(date).push_back(' ');
    line.append(entry.name);
    return line;
}

std::string FormatDosLine(const ListEntry& entry) {
    const Broken d = Break(entry.modified);
    // Midnight and noon show as 12: hour 0 gives 12a, 13 gives 01p and 12 gives 12p.
    const long hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
    char date[32];
    // The double modulo keeps the two-digit year within 00..99 even for a negative year.
    std::snprintf(date, sizeof date, "%02u-%02u-%02d  %02ld:%02ld%c", d.month, d.day, ((d.year % 100) + 100) % 100,
                  hour12, d.minute, d.hour < 12 ? 'a' : 'p');
    std::string line(date);
    line.push_back(' ');
    if (entry.type == EntryType::kFolder) {
        // Twenty characters, the width of the size column, so the names line up.
        line.append("      <DIR>         ");
    } else {
        AppendPadded(line, std::to_string(entry.size), 20);
    }
    line.append("  ").append(entry.name);
    return line;
}

ListingText::ListingText(Listing listing, ListStyle style, bool namesOnly, local_days today, std::size_t chunkBytes)
    : listing_(std::move(listing)),
      style_(style),
      namesOnly_(namesOnly),
      today_(today),
      chunkBytes_(chunkBytes),
      facts_(fact::kAll) {}

namespace {

void AppendEntryLine(std::string& out, const ListEntry& entry, ListStyle style, bool namesOnly, local_days today,
                     unsigned facts) {
    if (namesOnly) {
        out.append(entry.name);
    } else if (style == ListStyle::kUnix) {
        out.append(FormatUnixLine(entry, today));
    } else if (style == ListStyle::kDos) {
        out.append(FormatDosLine(entry));
    } else {
        AppendFacts(out, entry, facts);
        out.push_back(' ');
        out.append(entry.name);
    }
    out.append("\r\n");
}

}  // namespace

void ListingText::AppendLine(std::string& out, const ListEntry& entry) const {
    AppendEntryLine(out, entry, style_, namesOnly_, today_, facts_);
}

bool ListingText::Next(std::string& out) {
    if (!addedSent_) {
        addedSent_ = true;
        AppendListing(out, listing_, style_, namesOnly_, today_, facts_);
    }
    // The limit is counted from after the stored entries, so the first chunk holds all of them
    // plus up to chunkBytes_ more, and any chunk may pass the limit by its last line.
    const std::size_t limit = out.size() + chunkBytes_;
    while (!ended_ && out.size() < limit) {
        ListEntry entry;
        if (!listing_.NextFromSource(entry)) {
            ended_ = true;
            // The source's resources (an open folder) go at once.
            listing_.SetSource(nullptr);
            break;
        }
        AppendLine(out, entry);
    }
    // Once the source has ended, further calls add nothing and return true.
    return ended_;
}

void AppendListing(std::string& out, const Listing& listing, ListStyle style, bool namesOnly, local_days today,
                   unsigned facts) {
    // One allocation for the whole text instead of dozens of regrowths of
    // the session thread's heap on a large folder; a formatted line is the
    // name plus well under kLineRoom characters.
    constexpr std::size_t kLineRoom = 72;
    std::size_t estimate = out.size();
    // Example: 100 entries with 10-character names reserve 8,200 extra bytes for styled lines, or
    // 1,200 for bare names with CR LF.
    listing.ForEach([&](const ListEntry& entry) { estimate += entry.name.size() + (namesOnly ? 2 : kLineRoom); });
    out.reserve(estimate);
    listing.ForEach([&](const ListEntry& entry) { AppendEntryLine(out, entry, style, namesOnly, today, facts); });
}

}  // namespace corvane::ftp
