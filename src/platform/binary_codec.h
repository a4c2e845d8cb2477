#pragma once
// The binary forms that the program's stored files share: little-endian 16-
// and 32-bit values, the 16-byte calendar time (its eight 16-bit fields in
// order), fixed-size fields, zero-terminated texts and texts with a 32-bit
// length before them (the length counts the text and its terminating zero).
//
// ByteReader walks a byte span front to back. Every read checks the bytes
// left and the bounds the caller gives; a read that cannot be satisfied fails,
// moves nothing and leaves its output untouched, and the reader stays failed
// from then on, so a caller may chain reads and look at Error() once. Error()
// says why: kShort when the input ended (more bytes could still complete it),
// kDamaged when the bytes present cannot be right (a length outside its
// bounds, a text without its terminator inside its field).
//
// ByteWriter appends the same forms to a string.
//
// Thread-safe in the sense that a reader or writer touches only itself, the
// span it reads and the string it writes; neither is synchronised.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/local_time.h"

namespace corvane::platform {

// Size of the calendar time in the stored files.
inline constexpr std::size_t kStoredTimeSize = 16;

enum class ReadError {
    kNone,
    kShort,    // the input ended before the value did
    kDamaged,  // the bytes present break the format's bounds
};

// The bytes of `field` before its first zero byte (all of them when it holds
// none).
std::string_view TextBeforeZero(std::string_view field);

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    bool Ok() const { return error_ == ReadError::kNone; }
    ReadError Error() const { return error_; }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    bool ReadU8(std::uint8_t& value) {
        const char* p = Take(1);
        if (!p) return false;
        value = static_cast<std::uint8_t>(*p);
        return true;
    }

    bool ReadU16(std::uint16_t& value) {
        const char* p = Take(2);
        if (!p) return false;
        value = U16At(p);
        return true;
    }

    bool ReadU32(std::uint32_t& value) {
        const char* p = Take(4);
        if (!p) return false;
        value = U32At(p);
        return true;
    }

    bool ReadI32(std::int32_t& value) {
        std::uint32_t raw = 0;
        if (!ReadU32(raw)) return false;
        value = static_cast<std::int32_t>(raw);
        return true;
    }

    // The eight 16-bit fields in stored order: year, month, day of week, day,
    // hour, minute, second, milliseconds. Taken as they are, unchecked.
    bool ReadTime(SystemTime& time) {
        const char* p = Take(kStoredTimeSize);
        if (!p) return false;
        time.year = U16At(p);
        time.month = U16At(p + 2);
        time.dayOfWeek = U16At(p + 4);
        time.day = U16At(p + 6);
        time.hour = U16At(p + 8);
        time.minute = U16At(p + 10);
        time.second = U16At(p + 12);
        time.milliseconds = U16At(p + 14);
        return true;
    }

    // The next `size` bytes as they are.
    bool ReadBytes(std::size_t size, std::string_view& out) {
        const char* p = Take(size);
        if (!p) return false;
        out = std::string_view(p, size);
        return true;
    }

    // A fixed-size field copied whole into an array of bytes (char or
    // std::uint8_t); a text field keeps the bytes after its zero.
    template <typename Byte, std::size_t N>
    bool ReadFixed(std::array<Byte, N>& field) {
        static_assert(sizeof(Byte) == 1);
        const char* p = Take(N);
        if (!p) return false;
        std::memcpy(field.data(), p, N);
        return true;
    }

    // A text in a fixed-size field of `size` bytes: the bytes before the
    // first zero (the whole field when it holds none).
    bool ReadFixedText(std::size_t size, std::string_view& text) {
        std::string_view field;
        if (!ReadBytes(size, field)) return false;
        text = TextBeforeZero(field);
        return true;
    }

    // A text ended by a zero byte that lies within the next `maxField` bytes
    // (the zero counted). Fails as damaged when `maxField` bytes hold no zero,
    // as short when the input ends first. The zero is consumed, not returned.
    bool ReadZeroTerminated(std::size_t maxField, std::string_view& text);

    // A 32-bit length L with minLength <= L <= maxLength, then L bytes,
    // returned raw in `bytes` (the stored text and its zero, which the caller
    // may need to unscramble first). A length out of bounds is damage.
    bool ReadLengthPrefixed(std::uint32_t minLength, std::uint32_t maxLength, std::string_view& bytes) {
        if (!Ok()) return false;
        if (Remaining() < 4) return Fail(ReadError::kShort);
        const std::uint32_t length = U32At(bytes_.data() + pos_);
        if (length < minLength || length > maxLength) return Fail(ReadError::kDamaged);
        if (Remaining() - 4 < length) return Fail(ReadError::kShort);
        bytes = bytes_.substr(pos_ + 4, length);
        pos_ += 4 + length;
        return true;
    }

    // ReadLengthPrefixed with 1 <= L <= maxLength, giving the text before the
    // first zero of the L bytes: the form of the block file and the log.
    bool ReadLengthPrefixedText(std::uint32_t maxLength, std::string_view& text) {
        std::string_view bytes;
        if (!ReadLengthPrefixed(1, maxLength, bytes)) return false;
        text = TextBeforeZero(bytes);
        return true;
    }

    bool Skip(std::size_t size) { return Take(size) != nullptr; }

private:
    static std::uint16_t U16At(const char* p) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
    }

    static std::uint32_t U32At(const char* p) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        return static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
               (static_cast<std::uint32_t>(u[2]) << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
    }

    // The next `size` bytes, consumed; null (and the reader failed) when they
    // are not all there.
    const char* Take(std::size_t size) {
        if (!Ok()) return nullptr;
        if (Remaining() < size) {
            Fail(ReadError::kShort);
            return nullptr;
        }
        const char* p = bytes_.data() + pos_;
        pos_ += size;
        return p;
    }

    bool Fail(ReadError error) {
        error_ = error;
        return false;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    ReadError error_ = ReadError::kNone;
};

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::size_t reserve) { bytes_.reserve(reserve); }

    const std::string& Bytes() const { return bytes_; }
    std::string Take() { return std::move(bytes_); }
    std::size_t Size() const { return bytes_.size(); }

    void WriteU8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }

    void WriteU16(std::uint16_t value) {
        const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        bytes_.append(b, 2);
    }

    void WriteU32(std::uint32_t value) {
        const char b[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
        bytes_.append(b, 4);
    }

    void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }

    void WriteTime(const SystemTime& t) {
        for (std::uint16_t field : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds})
            WriteU16(field);
    }

    void WriteBytes(std::string_view bytes) { bytes_.append(bytes); }

    template <typename Byte, std::size_t N>
    void WriteFixed(const std::array<Byte, N>& field) {
        static_assert(sizeof(Byte) == 1);
        bytes_.append(reinterpret_cast<const char*>(field.data()), N);
    }

    // `text` in a field of `size` bytes, zero-filled after it. The caller
    // keeps the text below `size` bytes so that a zero ends it; a longer text
    // is cut at `size` bytes.
    void WriteFixedText(std::string_view text, std::size_t size) {
        const std::size_t n = text.size() < size ? text.size() : size;
        bytes_.append(text.data(), n);
        bytes_.append(size - n, '\0');
    }

    void WriteZeroTerminated(std::string_view text) {
        bytes_.append(text);
        bytes_.push_back('\0');
    }

    // The length of `text` plus one as a 32-bit value, the text, its zero.
    void WriteLengthPrefixedText(std::string_view text) {
        WriteU32(static_cast<std::uint32_t>(text.size() + 1));
        WriteZeroTerminated(text);
    }

private:
    std::string bytes_;
};

}  // namespace corvane::platform
