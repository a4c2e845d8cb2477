/*
 * Interns texts into case-insensitive classes using an open-addressed table of 32-bit slots. Each
 * slot holds the entry index plus one in its low bits and hash bits above them. KeyOf picks the
 * compared form: an ASCII text is kept and folded byte by byte, while any other text is
 * upper-cased once and copied into a TextPool. Intern grows the table before probing, and Find
 * probes the same way without adding.
 */
#include "stats/case_classes.h"

#include <limits>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/text.h"
#include "stats/text_hash.h"

namespace corvane::stats {

namespace {

constexpr std::size_t kFirstSlots = 1024;

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char KeyByte(const char* data, std::size_t i, bool folds) { return folds ? platform::AsciiUpper(data[i]) : data[i]; }

}  // namespace

CaseClasses::Key CaseClasses::KeyOf(std::string_view text) {
    Key key;
    key.text = text;
    if (!IsAscii(text)) {
        key.upper = platform::ToUpper(text);
        key.folds = false;
    }
    return key;
}

std::uint32_t CaseClasses::Hash(const Key& key) {
    // The upper-cased bytes: an ASCII text folded on the way, another's
    // stored upper-cased copy as it is.
    return HashText(key.Bytes(), key.folds);
}

bool CaseClasses::Same(const Entry& entry, const Key& key, std::uint32_t hash) const {
    const std::string_view bytes = key.Bytes();
    if (entry.hash != hash || entry.size != bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (KeyByte(entry.data, i, entry.folds != 0) != KeyByte(bytes.data(), i, key.folds)) return false;
    }
    return true;
}

std::size_t CaseClasses::SlotOf(const Key& key, std::uint32_t hash) const {
    // With 1024 slots, mask is 0x3FF: the low 10 bits of a slot word hold id + 1, the upper 22
    // bits the hash's top bits, and hash & mask is the start slot.
    const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t s = slots_[i];
        if (s == 0) return i;
        // Matching the stored hash bits first skips most other classes without reading entries_.
        if ((s & ~mask) == (hash & ~mask) && Same(entries_[(s & mask) - 1], key, hash)) return i;
    }
}

CaseClasses::Id CaseClasses::Intern(std::string_view text) {
    // Growing before the probe keeps the returned slot valid for the insert. An empty table grows
    // on its first call because 0 >= 0.
    if (entries_.size() * 2 >= slots_.size()) Grow();
    const Key key = KeyOf(text);
    const std::uint32_t hash = Hash(key);
    const std::size_t slot = SlotOf(key, hash);
    const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
    if (slots_[slot] != 0) return (slots_[slot] & mask) - 1;
    const std::size_t size = key.Bytes().size();
    if (entries_.size() >= std::numeric_limits<Id>::max() - 1 || size >= (1u << 31))
        throw std::length_error("case classes full");
    // A folding class points at the caller's text; another keeps its copy.
    const char* data = key.folds ? text.data() : uppers_.Text(uppers_.Intern(key.upper)).data();
    entries_.push_back({data, static_cast<std::uint32_t>(size), key.folds ? 1u : 0u, hash});
    // entries_.size() after the push is the new id plus one, so zero still means empty.
    slots_[slot] = (hash & ~mask) | static_cast<std::uint32_t>(entries_.size());
    return static_cast<Id>(entries_.size() - 1);
}

std::optional<CaseClasses::Id> CaseClasses::Find(std::string_view text) const {
    // An index that never interned anything has no slots to probe.
    if (slots_.empty()) return std::nullopt;
    const Key key = KeyOf(text);
    const std::uint32_t s = slots_[SlotOf(key, Hash(key))];
    if (s == 0) return std::nullopt;
    return (s & static_cast<std::uint32_t>(slots_.size() - 1)) - 1;
}

void CaseClasses::Grow() { slots_ = GrownSlots(slots_, entries_, kFirstSlots, "case classes full"); }

std::size_t CaseClasses::MemoryBytes() const {
    return entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(std::uint32_t) + uppers_.MemoryBytes();
}

void CaseClasses::ShrinkToFit() {
    entries_.shrink_to_fit();
    uppers_.ShrinkToFit();
}

}  // namespace corvane::stats
