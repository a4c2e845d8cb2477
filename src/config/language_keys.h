#pragma once
// The keys of the language table: each key with the section of the language
// file in which it is looked up and its English default, in the order in
// which a language file is read.
//
// Constant data; any thread.

#include <array>
#include <cstddef>
#include <string_view>

namespace corvane::config {

struct LanguageKey {
    const char* key;
    const char* section;
    const char* englishDefault;
};

inline constexpr std::size_t kLanguageKeyCount = 128;

// Section and key that name a language file's display name.
inline constexpr const char* kLanguageSection = "Language";
inline constexpr const char* kLanguageNameKey = "msgLanguage";

const std::array<LanguageKey, kLanguageKeyCount>& LanguageKeys();

// Index of `key` (exact spelling) in LanguageKeys(), or -1.
int LanguageKeyIndex(std::string_view key);

}  // namespace corvane::config
