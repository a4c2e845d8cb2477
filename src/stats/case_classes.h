#pragma once
// The classes of texts that are equal ignoring case (Unicode case mapping):
// each class has a dense id (0, 1, 2, ... in order of first appearance) and
// is known by the upper-cased form of its texts.
//
// A log's texts are nearly all ASCII, and the upper-cased form of an ASCII
// text is that text with a-z folded. Such a class keeps no copy: it points
// at the first text of the class (which the caller keeps where it is, as a
// TextPool does) and folds while it compares. Only other texts get a stored
// upper-cased copy.
//
// Not synchronised: one owner, one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/text_pool.h"

namespace corvane::stats {

class CaseClasses {
public:
    using Id = std::uint32_t;

    // The class of `text`, adding it when new. `text` must stay valid and
    // unchanged for the life of this index.
    Id Intern(std::string_view text);
    // The class of `text`, when a text of it was interned.
    std::optional<Id> Find(std::string_view text) const;

    std::size_t Size() const { return entries_.size(); }
    // Bytes held, for the memory figures of the benchmark.
    std::size_t MemoryBytes() const;
    void ShrinkToFit();

private:
    // A class's upper-cased form: `data` as it is, or with a-z folded.
    struct Entry {
        const char* data;
        std::uint32_t size : 31;
        std::uint32_t folds : 1;
        std::uint32_t hash;
    };
    // A text looked for: its upper-cased form, kept only when it is not
    // simply the text with a-z folded.
    struct Key {
        std::string_view text;
        std::string upper;
        bool folds = true;
        std::string_view Bytes() const { return folds ? text : std::string_view(upper); }
    };

    static Key KeyOf(std::string_view text);
    static std::uint32_t Hash(const Key& key);
    bool Same(const Entry& entry, const Key& key, std::uint32_t hash) const;
    std::size_t SlotOf(const Key& key, std::uint32_t hash) const;
    void Grow();

    std::vector<Entry> entries_;
    // Open addressing, at most half full: 0 = empty, else id + 1 in the
    // bits below the slot count and the class's hash in the bits above.
    std::vector<std::uint32_t> slots_;
    TextPool uppers_;  // upper-cased copies of the non-ASCII classes
};

}  // namespace corvane::stats
