// The block file: a 4-byte entry count, then per entry the eight time words,
// the flag, and Host and User each as a 4-byte length (text bytes plus one)
// followed by the text and a zero byte. Little-endian, no header, no padding.

#include <string_view>

#include "platform/binary_codec.h"
#include "platform/files.h"
#include "records/timed_record_list.h"

namespace corvane::records {

namespace {

// A stored text's length field counts its zero byte.
constexpr std::uint32_t kMaxStoredLength = kMaxBlockText + 1;

bool Storable(const TimedRecord& r) { return r.host.size() <= kMaxBlockText && r.user.size() <= kMaxBlockText; }

}  // namespace

bool TimedRecordList::SaveToFile(const std::string& path) const {
    std::uint32_t count = 0;
    for (const auto& slot : slots_)
        if (Storable(slot->record)) ++count;
    platform::ByteWriter out;
    out.WriteU32(count);
    for (const auto& slot : slots_) {
        const TimedRecord& r = slot->record;
        if (!Storable(r)) continue;
        out.WriteTime(r.time);
        out.WriteI32(r.flag);
        out.WriteLengthPrefixedText(r.host);
        out.WriteLengthPrefixedText(r.user);
    }
    return platform::WriteFileAtomically(path, out.Bytes());
}

std::size_t TimedRecordList::LoadFromFile(const std::string& path) {
    const auto data = platform::ReadWholeFile(path);
    if (!data) return 0;
    platform::ByteReader in(*data);
    std::uint32_t count = 0;
    if (!in.ReadU32(count)) return 0;
    std::size_t loaded = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t flag = 0;
        std::string_view host;
        std::string_view user;
        // The stored time is skipped: a loaded rule has not refused anyone yet.
        if (!in.Skip(platform::kStoredTimeSize) || !in.ReadI32(flag) ||
            !in.ReadLengthPrefixedText(kMaxStoredLength, host) || !in.ReadLengthPrefixedText(kMaxStoredLength, user))
            break;
        // A rule is its address and user together: two rules for one address
        // and different users both survive; only an exact repeat merges.
        PutRule(host, user, flag);
        ++loaded;
    }
    return loaded;
}

}  // namespace corvane::records
