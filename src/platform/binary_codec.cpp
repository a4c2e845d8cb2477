/*
 * The out-of-line part of the byte reader: reading a zero-terminated text.
 */
#include "binary_codec.h"

namespace corvane::platform {

std::string_view TextBeforeZero(std::string_view field) {
    const std::size_t zero = field.find('\0');
    return zero == std::string_view::npos ? field : field.substr(0, zero);
}

bool ByteReader::ReadZeroTerminated(std::size_t maxField, std::string_view& text) {
    if (!Ok()) return false;
    const std::string_view window = bytes_.substr(pos_, maxField);
    const std::size_t zero = window.find('\0');
    // With no zero found, a window shorter than maxField means the input ended early, so more
    // bytes could still bring the zero (kShort). A full window means the field is damaged
    // (kDamaged). E.g. maxField 8 with 5 bytes left and no zero gives kShort.
    if (zero == std::string_view::npos) return Fail(window.size() < maxField ? ReadError::kShort : ReadError::kDamaged);
    text = window.substr(0, zero);
    pos_ += zero + 1;
    return true;
}

}  // namespace corvane::platform
