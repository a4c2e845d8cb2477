#pragma once
// The machine-readable facts of a listing entry (MLSD, MLST) and the
// compact UTC time form that MDTM, MFMT and SITE UTIME use
// ("YYYYMMDDHHMMSS"). Pure functions; any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ftp/listing.h"

namespace corvane::ftp {

// The facts a client can ask for, as flags.
namespace fact {
inline constexpr unsigned kType = 1;
inline constexpr unsigned kSize = 2;
inline constexpr unsigned kModify = 4;
inline constexpr unsigned kPerm = 8;
inline constexpr unsigned kUnique = 16;
inline constexpr unsigned kAll = kType | kSize | kModify | kPerm | kUnique;
}  // namespace fact

// "20240305140700" for 2024-03-05 14:07:00 UTC.
std::string CompactTime(std::chrono::sys_seconds time);

// The time of "YYYYMMDDHHMMSS" with an optional fraction (".sss", dropped);
// nothing when the text is anything else or names no real moment.
std::optional<std::chrono::sys_seconds> ParseCompactTime(std::string_view text);

// Appends "type=file;size=5;modify=...;perm=r;unique=...;" with the facts of
// `facts` that the entry carries (a folder has no size fact).
void AppendFacts(std::string& out, const ListEntry& entry, unsigned facts);

// The facts named in an OPTS MLST list ("type;size;"), any case, unknown
// names ignored.
unsigned ParseFactNames(std::string_view list);
// "type;size;" of `facts`; with `marked`, every fact is named and those of
// `facts` carry a '*' ("type*;size;...") as FEAT shows them.
std::string FactNames(unsigned facts, bool marked);

}  // namespace corvane::ftp
