#include "records/access_log.h"

#include <algorithm>
#include <cstring>

#include "platform/binary_codec.h"
#include "platform/file_lock.h"

namespace corvane::records {

namespace {

// A text's length field counts the terminating zero byte.
constexpr std::uint32_t kMaxDeclaredLength = kMaxAccessText + 1;
// The longest record a reader accepts: time, kind and four longest texts.
constexpr std::size_t kMaxRecordSize = platform::kStoredTimeSize + 4 + 4 * (4 + kMaxDeclaredLength);
// The bulk reader's chunk.
constexpr std::size_t kBulkBufferSize = 4 << 20;

// Cuts a text to kMaxAccessText bytes without splitting a UTF-8 character.
std::string_view Clip(std::string_view text) {
    if (text.size() <= kMaxAccessText) return text;
    std::size_t cut = kMaxAccessText;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
    return text.substr(0, cut);
}

std::string Encode(const AccessRecord& r) {
    platform::ByteWriter out(platform::kStoredTimeSize + 4 + 4 * 5 + r.host.size() + r.user.size() + r.path.size() +
                             r.detail.size());
    out.WriteTime(r.time);
    out.WriteI32(r.kind);
    out.WriteLengthPrefixedText(Clip(r.host));
    out.WriteLengthPrefixedText(Clip(r.user));
    // Clip before normalising: a clip that ends on a separator must not
    // leave a path that the reader would shorten differently.
    out.WriteLengthPrefixedText(NormaliseLogPath(Clip(r.path)));
    out.WriteLengthPrefixedText(Clip(r.detail));
    return out.Take();
}

// Parses one record from the front of `bytes`. On success `used` holds its
// size; on failure the reader's error says whether more bytes could help.
platform::ReadError ParseRecord(std::string_view bytes, AccessRecordView& out, std::size_t& used) {
    platform::ByteReader in(bytes);
    in.ReadTime(out.time);
    in.ReadI32(out.kind);
    in.ReadLengthPrefixedText(kMaxDeclaredLength, out.host);
    in.ReadLengthPrefixedText(kMaxDeclaredLength, out.user);
    in.ReadLengthPrefixedText(kMaxDeclaredLength, out.path);
    in.ReadLengthPrefixedText(kMaxDeclaredLength, out.detail);
    if (!in.Ok()) return in.Error();
    out.path = NormaliseLogPath(out.path);
    used = in.Position();
    return platform::ReadError::kNone;
}

}  // namespace

std::string_view NormaliseLogPath(std::string_view path) {
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    return path;
}

AccessRecord MakeAccessRecord(std::int32_t kind, std::string host, std::string user, std::string path,
                              std::string detail) {
    return {platform::CurrentClock().Now(), kind, std::move(host), std::move(user), std::move(path), std::move(detail)};
}

bool AppendAccessRecord(const std::string& logPath, const AccessRecord& record) {
    return platform::AppendAsOneUnit(logPath, Encode(record));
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

AccessLogReader::AccessLogReader(platform::SequentialFile file, std::size_t bufferSize)
    : file_(std::move(file)), buffer_(std::max(bufferSize, kMaxRecordSize)) {}

std::unique_ptr<AccessLogReader> AccessLogReader::Open(const std::string& logPath, std::size_t bufferSize) {
    std::optional<platform::SequentialFile> file = platform::SequentialFile::Open(logPath);
    if (!file) return nullptr;
    return std::unique_ptr<AccessLogReader>(new AccessLogReader(std::move(*file), bufferSize));
}

bool AccessLogReader::Refill() {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const std::optional<std::size_t> n = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (!n || *n == 0) return false;
    end_ += *n;
    return true;
}

bool AccessLogReader::Next(AccessRecordView& record) {
    while (!stopped_) {
        std::size_t used = 0;
        const platform::ReadError error =
            ParseRecord(std::string_view(buffer_.data() + begin_, end_ - begin_), record, used);
        if (error == platform::ReadError::kNone) {
            begin_ += used;
            return true;
        }
        // A damaged record ends the log; a short one ends it only when the
        // file has nothing more (a truncated last record is ignored).
        if (error == platform::ReadError::kDamaged || !Refill()) stopped_ = true;
    }
    return false;
}

std::size_t AccessLogReader::NextBatch(AccessRecordView* records, std::size_t max) {
    if (max == 0 || !Next(records[0])) return 0;
    // Only the first record may refill the buffer; the rest are taken from
    // what it holds, so that no earlier view of the batch moves.
    std::size_t count = 1;
    while (count < max) {
        std::size_t used = 0;
        const std::string_view rest(buffer_.data() + begin_, end_ - begin_);
        if (ParseRecord(rest, records[count], used) != platform::ReadError::kNone) break;
        begin_ += used;
        ++count;
    }
    return count;
}

AccessLogFile OpenAccessLogForReading(const std::string& logPath) { return AccessLogReader::Open(logPath); }

bool ReadAccessRecord(const AccessLogFile& file, AccessRecord& record) {
    AccessRecordView view;
    if (!file || !file->Next(view)) return false;
    // Assigned field by field so that a caller's record keeps its buffers.
    record.time = view.time;
    record.kind = view.kind;
    record.host.assign(view.host);
    record.user.assign(view.user);
    record.path.assign(view.path);
    record.detail.assign(view.detail);
    return true;
}

void CloseAccessLog(AccessLogFile& file) { file.reset(); }

std::size_t ForEachAccessRecord(const std::string& logPath, const std::function<void(const AccessRecordView&)>& visit) {
    const std::unique_ptr<AccessLogReader> reader = AccessLogReader::Open(logPath, kBulkBufferSize);
    if (!reader) return 0;
    std::size_t count = 0;
    AccessRecordView view;
    while (reader->Next(view)) {
        visit(view);
        ++count;
    }
    return count;
}

std::size_t ForEachAccessRecordBatch(
    const std::string& logPath, const std::function<void(const AccessRecordView* records, std::size_t count)>& visit) {
    constexpr std::size_t kBatch = 16;
    const std::unique_ptr<AccessLogReader> reader = AccessLogReader::Open(logPath, kBulkBufferSize);
    if (!reader) return 0;
    std::size_t total = 0;
    AccessRecordView batch[kBatch];
    while (const std::size_t count = reader->NextBatch(batch, kBatch)) {
        visit(batch, count);
        total += count;
    }
    return total;
}

}  // namespace corvane::records
