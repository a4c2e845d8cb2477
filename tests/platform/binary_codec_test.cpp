/*
 * Tests for ByteWriter and ByteReader. A sample holding every encoding is written, compared byte
 * for byte with its expected little-endian form, and read back. Every truncation of that sample is
 * then read, to show the reader fails as short and stays failed. Bounded text reads are checked to
 * tell damaged input (a length or terminator outside its bound) from input that merely ends early.
 * Fixed-width text is checked for padding and cutting. A failed read leaves its output and the
 * reader's position unchanged.
 */
#include "platform/binary_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace corvane::platform;
using namespace std::string_literals;

namespace {

// Every field is nonzero, so a dropped or misplaced field shows in the round trip.
const SystemTime kTime{2024, 3, 5, 15, 13, 45, 7, 250};

// One of every form, in the order ReadSample takes them back.
std::string WriteSample() {
    ByteWriter out;
    out.WriteU8(0xFE);
    out.WriteU16(0x1234);
    out.WriteU32(0xA1B2C3D4u);
    out.WriteI32(-2);
    out.WriteTime(kTime);
    // A two-character text in a four-byte field shows the zero padding.
    out.WriteFixedText("ab", 4);
    out.WriteZeroTerminated("zt");
    out.WriteLengthPrefixedText("lp");
    return out.Take();
}

struct Sample {
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    SystemTime time;
    std::string_view fixed, zeroTerminated, lengthPrefixed;
};

// The && chain stops at the first failed read, so later fields keep their defaults and the
// reader's error reports the first failure; the bound of 8 covers both two-character texts.
bool ReadSample(ByteReader& in, Sample& s) {
    return in.ReadU8(s.u8) && in.ReadU16(s.u16) && in.ReadU32(s.u32) && in.ReadI32(s.i32) && in.ReadTime(s.time) &&
           in.ReadFixedText(4, s.fixed) && in.ReadZeroTerminated(8, s.zeroTerminated) &&
           in.ReadLengthPrefixedText(8, s.lengthPrefixed);
}

TEST(BinaryCodec, WritesLittleEndianFormsAndReadsThemBack) {
    const std::string bytes = WriteSample();
    // The pieces use the s suffix so embedded zero bytes are kept; a plain char literal would end
    // at its first zero.
    const std::string expected = "\xFE"s + "\x34\x12"s + "\xD4\xC3\xB2\xA1"s + "\xFE\xFF\xFF\xFF"s +
                                 "\xE8\x07\x03\x00\x05\x00\x0F\x00\x0D\x00\x2D\x00\x07\x00\xFA\x00"s + "ab\0\0"s +
                                 "zt\0"s + "\x03\0\0\0lp\0"s;
    ASSERT_EQ(bytes, expected);

    ByteReader in(bytes);
    Sample s;
    ASSERT_TRUE(ReadSample(in, s));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(s.u8, 0xFE);
    EXPECT_EQ(s.u16, 0x1234);
    EXPECT_EQ(s.u32, 0xA1B2C3D4u);
    EXPECT_EQ(s.i32, -2);
    EXPECT_EQ(s.time, kTime);
    EXPECT_EQ(s.fixed, "ab");
    EXPECT_EQ(s.zeroTerminated, "zt");
    EXPECT_EQ(s.lengthPrefixed, "lp");

    std::array<char, 4> field{};
    ByteReader again(bytes);
    // Skipping the four integers and the stored time lands exactly on the fixed text field.
    ASSERT_TRUE(again.Skip(1 + 2 + 4 + 4 + kStoredTimeSize));
    ASSERT_TRUE(again.ReadFixed(field));
    EXPECT_EQ(std::string(field.data(), field.size()), "ab\0\0"s);
}

// Cut anywhere, the input fails as short at the value it cuts, never reads
// past its end, and every read after the failure fails too.
TEST(BinaryCodec, EveryCutInputFailsAsShortAndStaysFailed) {
    const std::string bytes = WriteSample();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string prefix = bytes.substr(0, cut);  // its own buffer, so a sanitizer sees any overrun
        ByteReader in(prefix);
        Sample s;
        // Every cut falls before the last byte, so no prefix can be read whole, including the
        // empty one.
        EXPECT_FALSE(ReadSample(in, s));
        EXPECT_EQ(in.Error(), ReadError::kShort);
        EXPECT_LE(in.Position(), cut);
        const std::size_t at = in.Position();
        // The byte is preset so an unchanged value shows that a read after failure writes nothing.
        std::uint8_t byte = 0x55;
        EXPECT_FALSE(in.ReadU8(byte));
        EXPECT_EQ(byte, 0x55);
        EXPECT_EQ(in.Position(), at);
    }
}

TEST(BinaryCodec, BoundsOfTextsTellDamageFromShortInput) {
    struct Case {
        const char* name;
        std::string bytes;
        bool lengthPrefixed;  // else zero-terminated in a field of 4
        ReadError error;
        std::string_view text;
    };
    // Length-prefixed cases use an upper bound of 4 and zero-terminated ones a field of 4. A zero
    // or over-bound length, or a field without a terminator, is damage. A valid length or
    // terminator search that runs past the input is short.
    const Case cases[] = {
        {"length at its upper bound", "\x04\0\0\0abc\0"s, true, ReadError::kNone, "abc"},
        {"text ends at its first zero", "\x04\0\0\0a\0c\0"s, true, ReadError::kNone, "a"},
        {"no zero in the bytes: all of them", "\x02\0\0\0ab"s, true, ReadError::kNone, "ab"},
        {"zero length", "\0\0\0\0"s, true, ReadError::kDamaged, ""},
        {"length one past the bound", "\x05\0\0\0abcd\0"s, true, ReadError::kDamaged, ""},
        {"huge length", "\xFF\xFF\xFF\xFF"s + std::string(64, 'x'), true, ReadError::kDamaged, ""},
        {"length beyond the input", "\x04\0\0\0ab"s, true, ReadError::kShort, ""},
        {"terminator at the field's end", "abc\0"s, false, ReadError::kNone, "abc"},
        {"empty text", "\0rest"s, false, ReadError::kNone, ""},
        {"no terminator within the field", "abcd\0"s, false, ReadError::kDamaged, ""},
        {"input ends before the terminator", "ab"s, false, ReadError::kShort, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader in(c.bytes);
        // The text is preset so a failed read can be seen to leave it unchanged.
        std::string_view text = "untouched";
        const bool ok = c.lengthPrefixed ? in.ReadLengthPrefixedText(4, text) : in.ReadZeroTerminated(4, text);
        EXPECT_EQ(ok, c.error == ReadError::kNone);
        EXPECT_EQ(in.Error(), c.error);
        if (ok) {
            EXPECT_EQ(text, c.text);
        } else {
            EXPECT_EQ(text, "untouched");
            // The position stays 0 even in cases whose four length bytes were present in full.
            EXPECT_EQ(in.Position(), 0u);
        }
    }
}

TEST(BinaryCodec, FixedTextFillsItsFieldOrIsCutToIt) {
    ByteWriter out;
    // An empty text gives three zero bytes, and a longer one is cut to the field width with no
    // terminator.
    out.WriteFixedText("", 3);
    out.WriteFixedText("toolong", 3);
    EXPECT_EQ(out.Bytes(), "\0\0\0too"s);
    ByteReader in(out.Bytes());
    std::string_view empty, full;
    ASSERT_TRUE(in.ReadFixedText(3, empty) && in.ReadFixedText(3, full));
    EXPECT_EQ(empty, "");
    EXPECT_EQ(full, "too");  // a field without a zero gives all its bytes
}

}  // namespace
