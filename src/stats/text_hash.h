#pragma once
// The hash of the statistics' text sets: eight bytes at a time, with the
// letters a-z optionally folded to upper case on the way. The whole 32 bits
// are well mixed, so a set may take its slot from the low bits and a tag
// from the high ones.
//
// Thread-safe: a plain function of its arguments.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace corvane::stats {

// Folds a-z to A-Z in each byte of a word whose bytes are all below 0x80
// (no byte's sum carries into the next).
constexpr std::uint64_t FoldAsciiWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t atLeastA = word + (0x80 - 'a') * kOnes;
    const std::uint64_t aboveZ = word + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = atLeastA & ~aboveZ & (0x80 * kOnes);
    return word - (lower >> 2);
}

// `foldAscii` only for texts whose bytes are all below 0x80.
inline std::uint32_t HashText(std::string_view text, bool foldAscii) {
    constexpr std::uint64_t kMul = 0xbf58476d1ce4e5b9ull;
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ text.size();
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        std::uint64_t word = 0;
        const std::size_t n = left < 8 ? left : 8;
        std::memcpy(&word, p, n);
        if (foldAscii) word = FoldAsciiWord(word);
        h = (h ^ word) * kMul;
        h ^= h >> 31;
        p += n;
        left -= n;
    }
    h *= 0x94d049bb133111ebull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

// The slots of an open-addressing set twice as large as `slots` (or
// `firstSize` for an empty one), refilled from `entries` (each with its
// `hash`): a slot holds the hash's bits above the mask beside its entry's
// id + 1, so a probe reads an entry only when those bits agree. Raises
// std::length_error named `what` past 2^31 slots.
template <class Entries>
std::vector<std::uint32_t> GrownSlots(const std::vector<std::uint32_t>& slots, const Entries& entries,
                                      std::size_t firstSize, const char* what) {
    std::vector<std::uint32_t> grown(slots.empty() ? firstSize : slots.size() * 2, 0);
    if (grown.size() > (std::size_t{1} << 31)) throw std::length_error(what);
    const auto mask = static_cast<std::uint32_t>(grown.size() - 1);
    for (std::size_t id = 0; id < entries.size(); ++id) {
        const std::uint32_t hash = entries[id].hash;
        std::size_t i = hash & mask;
        while (grown[i] != 0) i = (i + 1) & mask;
        grown[i] = (hash & ~mask) | static_cast<std::uint32_t>(id + 1);
    }
    return grown;
}

}  // namespace corvane::stats
