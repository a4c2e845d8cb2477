#pragma once
// A small reader for initialization files (the language files): "[Section]"
// lines and "key=value" lines.
//
// - Section and key names are compared without case (Unicode case mapping).
// - Values are trimmed of spaces and tabs; then one pair of matching
//   surrounding quotes (" or ') is removed, so quotes can keep edge spaces.
// - A missing file, section or key gives the caller's default.
// - Lines beginning with ';' or '#' are comments; lines without '=' and keys
//   before the first section are ignored. When a key appears more than once
//   in a section, its first value counts.
// - The file is bounded: only regular files are read, and only their first
//   kMaxIniFileBytes (the cut, partial last line is dropped). A NUL byte ends
//   the text of its line. A leading UTF-8 byte order mark is skipped.
//
// Thread-safe: an IniFile is immutable once built and may be read from any
// thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane::platform {

inline constexpr std::size_t kMaxIniFileBytes = 1024 * 1024;

class IniFile {
public:
    // An empty file: every read gives the default.
    IniFile() = default;

    // Reads the file at `path`; a file that cannot be read is empty.
    static IniFile Open(const std::string& path);

    // Parses text already in memory (bounded like a file).
    static IniFile Parse(std::string_view text);

    // The value of `key` in `section`, or `defaultValue` when either is absent.
    std::string Read(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // True when the file held `key` in `section` (even with an empty value).
    bool Has(std::string_view section, std::string_view key) const;

private:
    static std::string LookupKey(std::string_view section, std::string_view key);

    std::unordered_map<std::string, std::string> values_;
};

// One value read from the file at `path`: opens, reads, closes.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue);

}  // namespace corvane::platform
