#pragma once
// The directory listing the application fills in OnListDirectory, and its
// line formats: UNIX (also used for VAX), DOS, raw text, or the
// application's own.
//
// A listing belongs to the session thread that asked for it.

#include "platform/local_time.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane::ftp {

enum class TIdDirItemType { ditDirectory = 0, ditFile = 1, ditSymbolicLink = 2 };
enum class TIdFTPListFormat { flfNone, flfDos, flfUnix, flfVax, flfCustom };

// A local date and time as a day count from 30 December 1899 with the time
// of day as its fraction.
using TDateTime = double;
TDateTime DateTimeFromSystemTime(const platform::SystemTime& time);
platform::SystemTime SystemTimeFromDateTime(TDateTime value);

class TIdFTPListItem {
public:
    TIdDirItemType EntryKind = TIdDirItemType::ditFile;
    std::string EntryName;
    std::int64_t EntrySize = 0;
    TDateTime EntryTime = 0;
    std::string OwnerText = "????????";
    std::string GroupText = "????????";
    std::string PermsUser = "???";
    std::string PermsGroup = "???";
    std::string PermsOther = "???";
    int ItemCount = 0;
    std::string RawText;
    std::string LinkTarget;
};

class TIdFTPListItems {
public:
    // Adds an item with every field at its initial value; the reference
    // stays valid while the listing lives.
    TIdFTPListItem& Add();
    std::size_t Count() const { return count_; }
    TIdFTPListItem& operator[](std::size_t i);
    const TIdFTPListItem& operator[](std::size_t i) const;

    TIdFTPListFormat ListFormat = TIdFTPListFormat::flfUnix;
    // Used for flfCustom: the line of one item.
    std::function<std::string(const TIdFTPListItem&)> OnGetCustomListFormat;

    // Appends every item's line followed by CR LF: the style's line, or the
    // bare name when `namesOnly` (NLST). `today` decides which UNIX dates are
    // recent. A directory's size is shown as 512 in the UNIX style.
    void AppendText(std::string& out, bool namesOnly, const platform::SystemTime& today) const;

private:
    void AppendLine(std::string& out, const TIdFTPListItem& item, bool namesOnly,
                    const platform::SystemTime& today) const;

    // Items in blocks that are reserved whole and never grown past that, so
    // an item never moves; the blocks double in size, so a folder of 20,000
    // entries takes a dozen allocations instead of one per item (each of
    // which grew the session thread's heap by a page).
    std::vector<std::vector<TIdFTPListItem>> blocks_;
    std::size_t count_ = 0;
};

// One line, without terminator.
std::string FormatUnixLine(const TIdFTPListItem& item, const platform::SystemTime& today);
std::string FormatDosLine(const TIdFTPListItem& item);

}  // namespace corvane::ftp
