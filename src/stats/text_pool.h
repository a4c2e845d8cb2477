#pragma once
// A set of distinct texts, each stored once and named by a dense id (0, 1, 2,
// ... in order of first appearance). A log repeats the same hosts, users,
// paths and local folders over and over; keeping each once keeps a loaded
// table near the size of its distinct texts, and lets the views count and
// compare by id instead of by text.
//
// Not synchronised: one owner, one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::stats {

class TextPool {
public:
    using Id = std::uint32_t;

    // The id of `text`, adding it when new.
    Id Intern(std::string_view text);
    // The same, with `hash` = HashOf(text) worked out before.
    Id Intern(std::string_view text, std::uint32_t hash);
    static std::uint32_t HashOf(std::string_view text);
    // Asks for the memory a look-up of a text with this hash reads first,
    // so that a caller with several texts at hand can overlap their misses.
    void Prefetch(std::uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

    // The id of `text` when it is in the pool.
    std::optional<Id> Find(std::string_view text) const;

    std::string_view Text(Id id) const { return {entries_[id].data, entries_[id].size}; }
    std::size_t Size() const { return entries_.size(); }

    // Bytes held, for the memory figures of the benchmark.
    std::size_t MemoryBytes() const;

    void Clear();
    // Gives back the spare room of the entry list once no text is added.
    void ShrinkToFit() { entries_.shrink_to_fit(); }

private:
    struct Entry {
        const char* data;
        std::uint32_t size;
        std::uint32_t hash;
    };

    std::size_t SlotOf(std::string_view text, std::uint32_t hash) const;
    const char* Store(std::string_view text);
    void Grow();

    // Texts live in blocks that never move, so entries can point into them.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
    std::size_t blockBytes_ = 0;
    std::vector<Entry> entries_;
    // Open addressing, at most half full: 0 = empty, else id + 1 in the
    // bits below the slot count and the text's hash in the bits above, so
    // a probe reads an entry (and its text) only when the hashes agree.
    std::vector<std::uint32_t> slots_;
};

}  // namespace corvane::stats
