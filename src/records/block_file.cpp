// The block file: a 4-byte entry count, then per entry the eight time words,
// the flag, and Host and User each as a 4-byte length (text bytes plus one)
// followed by the text and a zero byte. Little-endian, no header, no padding.

#include <string_view>

#include "platform/files.h"
#include "records/timed_record_list.h"

namespace corvane::records {

namespace {

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& text) {
    PutU32(out, static_cast<std::uint32_t>(text.size() + 1));
    out.append(text);
    out.push_back('\0');
}

bool Storable(const TimedRecord& r) { return r.Host.size() <= kMaxBlockText && r.User.size() <= kMaxBlockText; }

// Reads the file's fields in order; every read checks what is left, so a
// damaged file can only end the walk, never read past the data.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    bool U32(std::uint32_t& v) {
        if (data_.size() - pos_ < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        pos_ += 4;
        return true;
    }

    bool Skip(std::size_t n) {
        if (data_.size() - pos_ < n) return false;
        pos_ += n;
        return true;
    }

    // A stored text: length 1..kMaxBlockText+1, taken up to its first zero byte.
    bool Text(std::string& text) {
        std::uint32_t n = 0;
        if (!U32(n) || n < 1 || n > kMaxBlockText + 1 || data_.size() - pos_ < n) return false;
        const std::string_view bytes = data_.substr(pos_, n);
        text.assign(bytes.substr(0, bytes.find('\0')));
        pos_ += n;
        return true;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

}  // namespace

bool TimedRecordList::SaveToFile(const std::string& path) const {
    std::uint32_t count = 0;
    for (const auto& slot : slots_)
        if (Storable(slot->record)) ++count;
    std::string out;
    PutU32(out, count);
    for (const auto& slot : slots_) {
        const TimedRecord& r = slot->record;
        if (!Storable(r)) continue;
        const platform::SystemTime& t = r.Time;
        for (std::uint16_t w : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
            out.push_back(static_cast<char>(w & 0xFF));
            out.push_back(static_cast<char>(w >> 8));
        }
        PutU32(out, static_cast<std::uint32_t>(r.Flag));
        PutText(out, r.Host);
        PutText(out, r.User);
    }
    return platform::WriteFileAtomically(path, out);
}

std::size_t TimedRecordList::LoadFromFile(const std::string& path) {
    const auto data = platform::ReadWholeFile(path);
    if (!data) return 0;
    Reader in(*data);
    std::uint32_t count = 0;
    if (!in.U32(count)) return 0;
    std::size_t loaded = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t flag = 0;
        std::string host;
        std::string user;
        // The stored time is skipped: a loaded rule has not refused anyone yet.
        if (!in.Skip(16) || !in.U32(flag) || !in.Text(host) || !in.Text(user)) break;
        PutBlock(host, user, static_cast<std::int32_t>(flag));
        ++loaded;
    }
    return loaded;
}

}  // namespace corvane::records
