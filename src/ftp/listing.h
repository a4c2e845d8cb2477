#pragma once
// Directory listings: the facts of each entry as the application found them,
// and the UNIX and DOS line formats built from those facts.
//
// A listing belongs to the session thread that asked for it; the formatters
// are pure functions.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/local_time.h"

namespace corvane::ftp {

// A local wall-clock time, as the listing lines show it.
using LocalTime = std::chrono::local_seconds;

// The time an entry shows when the application gave none: 30 December 1899,
// midnight.
inline constexpr LocalTime kNoTime{std::chrono::local_days{std::chrono::year{1899} / 12 / 30}};

// The local time of a broken-down local date and time.
LocalTime LocalTimeOf(const platform::SystemTime& time);

enum class EntryType { kFile, kFolder, kLink };

struct ListEntry {
    std::string name;
    EntryType type = EntryType::kFile;
    std::int64_t size = 0;
    LocalTime modified = kNoTime;
    // Nine letters for owner, group and others ("rwxr-xr-x").
    std::string permissions = "?????????";
    std::string owner = "????????";
    std::string group = "????????";
    // The moment of the last change, for the machine-readable forms (MLSD,
    // MLST, MDTM); unset when not known.
    std::optional<std::chrono::sys_seconds> modifiedAt;
    // What the client may do with the entry, as the letters of the perm
    // fact ("radfw" for a file, "elcmdfp" for a folder); empty: not told.
    std::string rights;
    // The same text for every path that leads to the same file; empty: not
    // told.
    std::string unique;
};

// The entries of one listing, in the order added. They are kept in blocks
// that are reserved whole and never grown past that, so an entry never
// moves; the blocks double in size, so a folder of 20,000 entries takes a
// dozen allocations instead of one per entry.
//
// A large folder is better read while it is sent: the application then
// gives a source, which the engine asks for one entry after another (on the
// transfer thread) after the entries added, so the memory a listing takes
// does not depend on the folder's size.
class Listing {
public:
    // Fills the next entry (every fact at its initial value on entry);
    // false when there is none left.
    using Source = std::function<bool(ListEntry&)>;

    // Adds an entry with every fact at its initial value; the reference
    // stays valid while the listing lives.
    ListEntry& Add();
    std::size_t Size() const { return size_; }

    // Entries to follow those added, read only while the listing is sent.
    void SetSource(Source source) { source_ = std::move(source); }
    // Fills the next entry from the source; false when there is none.
    bool NextFromSource(ListEntry& entry) { return source_ && source_(entry); }

    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& block : blocks_) {
            for (const auto& entry : block) visit(entry);
        }
    }

private:
    std::vector<std::vector<ListEntry>> blocks_;
    std::size_t size_ = 0;
    Source source_;
};

// kFacts: the machine-readable lines of MLSD, one "fact=value;" list and
// the name per entry.
enum class ListStyle { kUnix, kDos, kFacts };

// The text of a listing in pieces of about `chunkBytes`, for sending while
// the source is read. One thread at a time.
class ListingText {
public:
    ListingText(Listing listing, ListStyle style, bool namesOnly, std::chrono::local_days today,
                std::size_t chunkBytes = 65536);
    // The facts each kFacts line shows (fact:: flags); all of them unless set.
    void ShowFacts(unsigned facts) { facts_ = facts; }
    // Appends the next lines to `out`; true when the listing has ended
    // (nothing more will come).
    bool Next(std::string& out);

private:
    void AppendLine(std::string& out, const ListEntry& entry) const;

    Listing listing_;
    const ListStyle style_;
    const bool namesOnly_;
    const std::chrono::local_days today_;
    const std::size_t chunkBytes_;
    unsigned facts_;
    bool addedSent_ = false;
    bool ended_ = false;
};

// One line, without terminator. `today` decides which UNIX dates are recent
// (within six months: time of day shown instead of the year, else the year
// right-aligned in five characters, as ls writes it). A folder's size shows
// as 512.
std::string FormatUnixLine(const ListEntry& entry, std::chrono::local_days today);
std::string FormatDosLine(const ListEntry& entry);

// Appends every entry's line followed by CR LF: the style's line, or the bare
// name when `namesOnly` (NLST).
void AppendListing(std::string& out, const Listing& listing, ListStyle style, bool namesOnly,
                   std::chrono::local_days today, unsigned facts = ~0U);

}  // namespace corvane::ftp
