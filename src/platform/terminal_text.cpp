/*
 * Escapes text for display by walking it one character at a time. ASCII bytes are checked
 * directly, while anything else is first validated as a UTF-8 sequence. Hex escapes make invisible
 * or invalid bytes visible, and printable characters pass through as they are.
 */
#include "terminal_text.h"

#include <cstdint>

namespace corvane::platform {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The high and low nibbles become two lowercase hex digits, so byte 0x1B becomes \x1b.
void AppendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The length of the valid UTF-8 sequence at the start of `text` (overlong
// forms, surrogates and code points above U+10FFFF are invalid), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    // Leads C0 and C1 are left out because they can only begin overlong two-byte forms; leads
    // above F4 would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, which is below the minimum of 0x800, so the sequence is overlong and
    // rejected.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte < 0x80) {
            if (IsControl(byte)) {
                AppendByteEscape(out, byte);
            } else if (byte == '\\') {
                out += "\\\\";
            } else {
                out += static_cast<char>(byte);
            }
            text.remove_prefix(1);
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8SequenceLength(text, codePoint);
        // Only the lead byte is escaped. The bytes after it are examined again on their own, so a
        // valid character that follows a stray byte is kept.
        if (length == 0) {
            AppendByteEscape(out, byte);
            text.remove_prefix(1);
        } else if (codePoint <= 0x9F) {
            out += "\\u00";
            out += kHex[codePoint >> 4];
            out += kHex[codePoint & 0xF];
            text.remove_prefix(length);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

bool HasControlCharacters(std::string_view text) {
    for (const char c : text) {
        if (IsControl(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

}  // namespace corvane::platform
