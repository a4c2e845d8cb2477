#include "records/access_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/file_lock.h"

namespace corvane::records {

namespace {

// Fixed part of a record: the eight time words and the kind.
constexpr std::size_t kHeadSize = 16 + 4;
// A text's length field counts the terminating zero byte.
constexpr std::uint32_t kMaxDeclaredLength = kMaxAccessText + 1;

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint16_t GetU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t GetU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Cuts a text to kMaxAccessText bytes without splitting a UTF-8 character.
std::string_view Clip(std::string_view text) {
    if (text.size() <= kMaxAccessText) return text;
    std::size_t cut = kMaxAccessText;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
    return text.substr(0, cut);
}

void PutText(std::string& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size() + 1));
    out.append(text);
    out.push_back('\0');
}

std::string Encode(const AccessRecord& r) {
    std::string out;
    out.reserve(kHeadSize + 4 * 5 + r.host.size() + r.user.size() + r.path.size() + r.detail.size());
    const platform::SystemTime& t = r.time;
    for (std::uint16_t w : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds})
        PutU16(out, w);
    PutU32(out, static_cast<std::uint32_t>(r.kind));
    PutText(out, Clip(r.host));
    PutText(out, Clip(r.user));
    // Clip before normalising: a clip that ends on a separator must not
    // leave a path that the reader would shorten differently.
    PutText(out, NormaliseLogPath(Clip(r.path)));
    PutText(out, Clip(r.detail));
    return out;
}

void DecodeHead(const unsigned char* p, platform::SystemTime& t, std::int32_t& kind) {
    t.year = GetU16(p);
    t.month = GetU16(p + 2);
    t.dayOfWeek = GetU16(p + 4);
    t.day = GetU16(p + 6);
    t.hour = GetU16(p + 8);
    t.minute = GetU16(p + 10);
    t.second = GetU16(p + 12);
    t.milliseconds = GetU16(p + 14);
    kind = static_cast<std::int32_t>(GetU32(p + 16));
}

bool ValidLength(std::uint32_t n) { return n >= 1 && n <= kMaxDeclaredLength; }

// The text stored in `n` bytes: up to the first zero byte.
std::string_view TextOf(const char* p, std::size_t n) { return {p, strnlen(p, n)}; }

// Writes every byte; false on failure, with `done` the bytes that went out.
bool WriteAll(int fd, const std::string& bytes, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class ParseResult { kRecord, kNeedMore, kDamaged };

// Parses one record from [p, p + avail). On kRecord, `used` holds its size.
ParseResult ParseRecord(const char* p, std::size_t avail, AccessRecordView& out, std::size_t& used) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (avail < kHeadSize) return ParseResult::kNeedMore;
    DecodeHead(u, out.time, out.kind);
    std::size_t pos = kHeadSize;
    std::string_view* texts[] = {&out.host, &out.user, &out.path, &out.detail};
    for (std::string_view* text : texts) {
        if (avail - pos < 4) return ParseResult::kNeedMore;
        const std::uint32_t n = GetU32(u + pos);
        if (!ValidLength(n)) return ParseResult::kDamaged;
        pos += 4;
        if (avail - pos < n) return ParseResult::kNeedMore;
        *text = TextOf(p + pos, n);
        pos += n;
    }
    out.path = NormaliseLogPath(out.path);
    used = pos;
    return ParseResult::kRecord;
}

bool ReadText(std::FILE* file, std::string& text) {
    unsigned char len[4];
    if (std::fread(len, 1, 4, file) != 4) return false;
    const std::uint32_t n = GetU32(len);
    if (!ValidLength(n)) return false;
    char buffer[kMaxDeclaredLength];
    if (std::fread(buffer, 1, n, file) != n) return false;
    text.assign(TextOf(buffer, n));
    return true;
}

}  // namespace

std::string_view NormaliseLogPath(std::string_view path) {
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    return path;
}

AccessRecord MakeAccessRecord(std::int32_t kind, std::string host, std::string user, std::string path,
                              std::string detail) {
    return {platform::CurrentClock().Now(), kind, std::move(host), std::move(user), std::move(path),
            std::move(detail)};
}

bool AppendAccessRecord(const std::string& logPath, const AccessRecord& record) {
    const std::string bytes = Encode(record);
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    platform::AppendLock lock(fd);
    std::size_t done = 0;
    bool ok = WriteAll(fd, bytes, done);
    // Half a record would shift every later record out of step for the
    // readers; take it back so the next append starts on a boundary.
    // Appends leave the offset at the end of what this one wrote, and the
    // lock keeps other writers out, so the record began `done` bytes before.
    const off_t end = !ok && done > 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    if (end >= static_cast<off_t>(done)) {
        while (ftruncate(fd, end - static_cast<off_t>(done)) != 0 && errno == EINTR) {
        }
    }
    // Closed while the lock object is alive: the close ends the file lock,
    // and the process mutex is released only afterwards.
    return lock.CloseFile() == 0 && ok;
}

AccessLogFile OpenAccessLogForReading(const std::string& logPath) {
    std::FILE* file = std::fopen(logPath.c_str(), "rbe");
    if (file) std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    return file;
}

bool ReadAccessRecord(AccessLogFile file, AccessRecord& record) {
    if (!file) return false;
    unsigned char head[kHeadSize];
    if (std::fread(head, 1, kHeadSize, file) != kHeadSize) return false;
    DecodeHead(head, record.time, record.kind);
    if (!ReadText(file, record.host) || !ReadText(file, record.user) || !ReadText(file, record.path) ||
        !ReadText(file, record.detail))
        return false;
    record.path.resize(NormaliseLogPath(record.path).size());
    return true;
}

void CloseAccessLog(AccessLogFile file) {
    if (file) std::fclose(file);
}

AccessRecord AccessRecordView::ToRecord() const {
    AccessRecord r;
    r.time = time;
    r.kind = kind;
    r.host.assign(host);
    r.user.assign(user);
    r.path.assign(path);
    r.detail.assign(detail);
    return r;
}

std::size_t ForEachAccessRecord(const std::string& logPath,
                                const std::function<void(const AccessRecordView&)>& visit) {
    const int fd = open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    constexpr std::size_t kChunk = 4 << 20;
    std::vector<char> buffer(kChunk);
    std::size_t filled = 0;  // bytes in buffer[0, filled)
    std::size_t count = 0;
    bool eof = false;
    bool stop = false;
    while (!stop && !eof) {
        const ssize_t n = read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) eof = true;
        filled += static_cast<std::size_t>(n);
        std::size_t pos = 0;
        for (;;) {
            AccessRecordView view;
            std::size_t used = 0;
            const ParseResult r = ParseRecord(buffer.data() + pos, filled - pos, view, used);
            if (r == ParseResult::kDamaged) {
                stop = true;
                break;
            }
            if (r == ParseResult::kNeedMore) break;  // at end of file: a truncated record, ignored
            visit(view);
            ++count;
            pos += used;
        }
        // Keep the unparsed tail (less than one record) for the next read.
        std::memmove(buffer.data(), buffer.data() + pos, filled - pos);
        filled -= pos;
    }
    close(fd);
    return count;
}

}  // namespace corvane::records
