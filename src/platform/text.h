#pragma once
// Texts are UTF-8 bytes. Comparison without case and upper-casing follow the
// Unicode simple case mapping (Cyrillic and the rest, not only ASCII).
// Bytes that are not valid UTF-8 are kept and compared as they are.
//
// Thread-safe: every function may be called from any thread.

#include <string>
#include <string_view>

namespace corvane::platform {

// Every character mapped to its upper case.
std::string ToUpper(std::string_view text);

// Compares character by character after mapping both to upper case; a text
// that is a prefix of the other sorts first. Negative, zero or positive.
int CompareNoCase(std::string_view a, std::string_view b);

inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// True when `text` ends with `suffix`, compared without case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// True when `text` contains `part`, compared without case.
bool ContainsNoCase(std::string_view text, std::string_view part);

}  // namespace corvane::platform
