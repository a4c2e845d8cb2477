/*
 * Interns texts so that each distinct text is kept once. Store copies the bytes into append-only
 * blocks, entries_ holds each id's pointer, size and hash, and slots_ maps a hash to an id by
 * linear probing in SlotOf. Intern grows the table before it probes, so the table is at most half
 * full and every probe meets an empty slot.
 */
#include "stats/text_pool.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "stats/text_hash.h"

namespace corvane::stats {

namespace {
// A text longer than this gets a block of exactly its own size.
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::size_t kFirstSlots = 1024;
}  // namespace

std::size_t TextPool::SlotOf(std::string_view text, std::uint32_t hash) const {
    const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
    // The loop always ends because Grow keeps at least half the slots empty. It returns the
    // matching slot, or the empty slot where the text would go.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t s = slots_[i];
        if (s == 0) return i;
        // With 1024 slots the mask is 0x3FF. A slot's bits above it are the stored hash's, so a
        // mismatch there skips the entry without reading it.
        if ((s & ~mask) != (hash & ~mask)) continue;
        const Entry& e = entries_[(s & mask) - 1];
        // An empty view may carry a null pointer, which memcmp must never see.
        if (e.hash == hash && e.size == text.size() &&
            (text.empty() || std::memcmp(e.data, text.data(), text.size()) == 0)) {
            return i;
        }
    }
}

std::optional<TextPool::Id> TextPool::Find(std::string_view text) const {
    // An empty pool has no slots, and its mask would wrap to all ones.
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t s = slots_[SlotOf(text, HashText(text, false))];
    if (s == 0) return std::nullopt;
    return (s & static_cast<std::uint32_t>(slots_.size() - 1)) - 1;
}

std::uint32_t TextPool::HashOf(std::string_view text) { return HashText(text, false); }

TextPool::Id TextPool::Intern(std::string_view text) { return Intern(text, HashOf(text)); }

TextPool::Id TextPool::Intern(std::string_view text, std::uint32_t hash) {
    // With 0 entries and 0 slots this makes 1024 slots. When the 512th entry is added, it doubles
    // them to 2048.
    if (entries_.size() * 2 >= slots_.size()) Grow();
    // The probe must come after any growth, because growth moves every entry to a new slot.
    const std::size_t slot = SlotOf(text, hash);
    const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
    if (slots_[slot] != 0) return (slots_[slot] & mask) - 1;
    // Keeps each id + 1 in range of Id and each size within the 32-bit size field of Entry.
    if (entries_.size() >= std::numeric_limits<Id>::max() - 1 ||
        text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("text pool full");
    entries_.push_back({Store(text), static_cast<std::uint32_t>(text.size()), hash});
    slots_[slot] = (hash & ~mask) | static_cast<std::uint32_t>(entries_.size());
    return static_cast<Id>(entries_.size() - 1);
}

const char* TextPool::Store(std::string_view text) {
    // If a text does not fit in the rest of the current block, it starts a new block, and that
    // rest stays unused. Old blocks never move, so earlier pointers stay valid.
    if (blocks_.empty() || blockUsed_ + text.size() > blockSize_) {
        blockSize_ = text.size() > kBlockBytes ? text.size() : kBlockBytes;
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        blockBytes_ += blockSize_;
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    blockUsed_ += text.size();
    return at;
}

// Every entry is re-placed from its stored hash, so no text is hashed again.
void TextPool::Grow() { slots_ = GrownSlots(slots_, entries_, kFirstSlots, "text pool full"); }

std::size_t TextPool::MemoryBytes() const {
    // Counts whole blocks and reserved capacities, not only the bytes in use.
    return blockBytes_ + entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(std::uint32_t) +
           blocks_.capacity() * sizeof(blocks_[0]);
}

// The old blocks are freed, so any view returned by Text before this call no longer points to
// valid memory.
void TextPool::Clear() { *this = TextPool(); }

}  // namespace corvane::stats
