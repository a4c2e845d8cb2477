#pragma once
// The language texts that the statistics show: column captions, filter-field
// names, action names and the record-count label, by language key. The
// English defaults stand in for every key a language does not supply, so the
// engine builds and runs without the language table.
//
// Immutable after construction; may be read from any thread.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::stats {

// Asked for a language key ("msgHost"); nothing when the language lacks it.
using TextLookup = std::function<std::optional<std::string>(std::string_view key)>;

// A key that the statistics never use was asked for.
class UnknownTextKey : public std::invalid_argument {
public:
    explicit UnknownTextKey(std::string_view key);
};

class StatsTexts {
public:
    StatsTexts();                                   // English
    explicit StatsTexts(const TextLookup& lookup);  // each key asked once, here

    // The text of `key`; throws UnknownTextKey for a key not in DefaultTexts().
    const std::string& Get(std::string_view key) const;

    // Every key the statistics use with its English text.
    static const std::map<std::string, std::string, std::less<>>& DefaultTexts();

private:
    std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace corvane::stats
