/*
 * Upper-cases and compares UTF-8 text without regard to case by decoding each character to a code
 * point, upper-casing it and re-encoding it. ASCII goes through AsciiUpper and other characters
 * through towupper_l under a UTF-8 locale. Bytes that are not valid UTF-8 are carried through
 * unchanged behind a marker bit. The comparison and search functions all go through the same
 * Decode and Upper steps, so they agree on what counts as equal.
 */
#include "text.h"

#include "ascii.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace corvane::platform {

namespace {

// The case tables come from the C library's UTF-8 locale, whatever locale the
// process itself runs in. Created once, never freed (lives for the process).
locale_t Utf8Locale() {
    // When neither locale exists the result is null, and Upper then leaves every non-ASCII
    // character as it is.
    static const locale_t kLoc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return kLoc;
}

// Decodes one character at `pos`; an invalid byte decodes to itself with the
// high bit marker 0x80000000 so it never equals a real character.
std::uint32_t Decode(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    auto cont = [&](std::size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]) & 0x3F); };
    if (b0 < 0x80) {
        pos += 1;
        return b0;
    }
    // Leads C0 and C1 are excluded because they only form overlong encodings. For example, C3 A9
    // decodes to 0xE9 and advances two bytes.
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(pos + 1)) {
        std::uint32_t c = ((b0 & 0x1Fu) << 6) | byte(pos + 1);
        pos += 2;
        return c;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(pos + 1) && cont(pos + 2)) {
        std::uint32_t c = ((b0 & 0x0Fu) << 12) | (byte(pos + 1) << 6) | byte(pos + 2);
        // E2 82 AC decodes to 0x20AC. Values below 0x800 are overlong, and surrogates are
        // rejected; both fall through to the invalid-byte result.
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            pos += 3;
            return c;
        }
    }
    if ((b0 & 0xF8) == 0xF0 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3)) {
        std::uint32_t c = ((b0 & 0x07u) << 18) | (byte(pos + 1) << 12) | (byte(pos + 2) << 6) | byte(pos + 3);
        // Leads F5..F7 pass the mask but decode above 0x10FFFF, so they fall through as invalid.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            pos += 4;
            return c;
        }
    }
    pos += 1;
    return 0x80000000u | b0;
}

void Encode(std::uint32_t c, std::string& out) {
    // With the marker set, the original byte is written back, so invalid input round-trips byte
    // for byte.
    if (c & 0x80000000u) {
        out.push_back(static_cast<char>(c & 0xFF));
        return;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

std::uint32_t Upper(std::uint32_t c) {
    if (c & 0x80000000u) return c;
    if (c < 0x80) return static_cast<std::uint32_t>(AsciiUpper(static_cast<char>(c)));
    const locale_t loc = Utf8Locale();
    if (!loc) return c;
    return static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

}  // namespace

std::string ToUpper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each Decode advances `pos` by 1 to 4 bytes, so the loop always ends.
    for (std::size_t pos = 0; pos < text.size();) Encode(Upper(Decode(text, pos)), out);
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::uint32_t x = Upper(Decode(a, i));
        const std::uint32_t y = Upper(Decode(b, j));
        // Characters are ordered by upper-cased code point, not by bytes. An invalid byte carries
        // the marker and so sorts after every real character, because 0x80000000 exceeds 0x10FFFF.
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // Upper-casing may change a character's byte length, so compare whole
    // upper-cased texts rather than byte tails of the originals.
    const std::string t = ToUpper(text);
    const std::string s = ToUpper(suffix);
    return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // An empty `part` is always found, since find of an empty string returns 0.
    return ToUpper(text).find(ToUpper(part)) != std::string::npos;
}

}  // namespace corvane::platform
