#include "stats/record_table.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "platform/memory.h"

#include "platform/text.h"
#include "stats/derived.h"

namespace corvane::stats {

void RecordTable::Grow(std::size_t textCount) {
    if (class_.size() >= textCount) return;
    class_.resize(textCount, kNone);
    top_.resize(textCount, kNone);
    topLevel_.resize(textCount, 0);
}

namespace {

// Bit 63 of a packed time: the low word indexes the odd times instead.
constexpr std::uint32_t kOddTime = 0x80000000u;

}  // namespace

// year 16 bits | month 4 | day of week 3 | day 5 | hour 5 | minute 6 |
// second 6 | milliseconds 10: every time a clock gives fits.
void RecordTable::PackTime(const platform::SystemTime& t, Record& record) {
    if (t.month < 16 && t.dayOfWeek < 8 && t.day < 32 && t.hour < 32 && t.minute < 64 && t.second < 64 &&
        t.milliseconds < 1024) {
        const std::uint64_t bits = (std::uint64_t{t.year} << 39) | (std::uint64_t{t.month} << 35) |
                                   (std::uint64_t{t.dayOfWeek} << 32) | (std::uint64_t{t.day} << 27) |
                                   (std::uint64_t{t.hour} << 22) | (std::uint64_t{t.minute} << 16) |
                                   (std::uint64_t{t.second} << 10) | t.milliseconds;
        record.timeLow = static_cast<std::uint32_t>(bits);
        record.timeHigh = static_cast<std::uint32_t>(bits >> 32);
        return;
    }
    record.timeLow = static_cast<std::uint32_t>(oddTimes_.size());
    record.timeHigh = kOddTime;
    oddTimes_.push_back(t);
}

platform::SystemTime RecordTable::TimeOf(const Record& record) const {
    if (record.timeHigh == kOddTime) return oddTimes_[record.timeLow];
    const std::uint64_t bits = (std::uint64_t{record.timeHigh} << 32) | record.timeLow;
    auto field = [bits](int shift, int width) {
        return static_cast<std::uint16_t>((bits >> shift) & ((std::uint64_t{1} << width) - 1));
    };
    platform::SystemTime t;
    t.year = field(39, 16);
    t.month = field(35, 4);
    t.dayOfWeek = field(32, 3);
    t.day = field(27, 5);
    t.hour = field(22, 5);
    t.minute = field(16, 6);
    t.second = field(10, 6);
    t.milliseconds = field(0, 10);
    return t;
}

RecordTable::Id RecordTable::InternKey(std::string_view text, std::uint32_t hash) {
    const Id id = texts_.Intern(text, hash);
    Grow(texts_.Size());
    if (class_[id] == kNone) {
        // The class points at the pool's copy, which never moves.
        class_[id] = classes_.Intern(texts_.Text(id));
        shareChosen_.resize(classes_.Size(), false);
        hostChosen_.resize(classes_.Size(), false);
    }
    return id;
}

RecordTable::Id RecordTable::InternPath(std::string_view path, std::uint32_t hash) {
    const Id id = InternKey(path, hash);
    if (top_[id] == kNone) {
        // The path's text stays where it is while the pool grows, so the
        // view into it is still good after interning its top folder.
        const std::string_view topFolder = TopFolder(texts_.Text(id));
        const Id top = InternKey(topFolder, TextPool::HashOf(topFolder));
        top_[id] = top;
        topLevel_[id] = SeparatorCount(texts_.Text(id)) == 1 ? 1 : 0;
    }
    return id;
}

void RecordTable::Add(const records::AccessRecord& r) {
    const std::string_view path = records::NormaliseLogPath(r.path);
    AddFields(r.time, r.kind, r.host, r.user, path, r.detail, TextPool::HashOf(path));
}

void RecordTable::Add(const records::AccessRecordView& r) {
    const std::string_view path = records::NormaliseLogPath(r.path);
    AddFields(r.time, r.kind, r.host, r.user, path, r.detail, TextPool::HashOf(path));
}

void RecordTable::AddBatch(const records::AccessRecordView* batch, std::size_t count) {
    // Nearly every path of a large log is far away in the pool's slots:
    // asking for all the batch's slots first lets their misses overlap
    // instead of waiting on each in turn. (The reader gives paths
    // normalised already.)
    std::uint32_t hashes[16];
    const std::size_t n = std::min<std::size_t>(count, std::size(hashes));
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = TextPool::HashOf(batch[i].path);
        texts_.Prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const records::AccessRecordView& r = batch[i];
        AddFields(r.time, r.kind, r.host, r.user, r.path, r.detail, i < n ? hashes[i] : TextPool::HashOf(r.path));
    }
}

void RecordTable::AddFields(const platform::SystemTime& time, std::int32_t kind, std::string_view host,
                            std::string_view user, std::string_view path, std::string_view detail,
                            std::uint32_t pathHash) {
    if (records_.size() >= kNone) throw std::length_error("record table full");
    Record rec;
    PackTime(time, rec);
    rec.kind = kind;
    if (!IsText(lastHost_, host)) lastHost_ = InternKey(host, TextPool::HashOf(host));
    if (!IsText(lastUser_, user)) lastUser_ = InternKey(user, TextPool::HashOf(user));
    if (!IsText(lastPath_, path)) lastPath_ = InternPath(path, pathHash);
    if (!IsText(lastDetail_, detail)) {
        lastDetail_ = texts_.Intern(detail);
        Grow(texts_.Size());
    }
    rec.host = lastHost_;
    rec.user = lastUser_;
    rec.path = lastPath_;
    rec.detail = lastDetail_;
    records_.push_back(rec);

    const Id top = top_[rec.path];
    const Id topClass = class_[top];
    if (!texts_.Text(top).empty() && !shareChosen_[topClass]) {
        shareChosen_[topClass] = true;
        shareChoices_.emplace_back(texts_.Text(top));
    }
    const bool namesHost = kind == records::kKindLogin || kind == records::kKindLoginFailed ||
                           kind == records::kKindShareChanged || kind == records::kKindShareDeleted;
    const Id hostClass = class_[rec.host];
    if (namesHost && !hostChosen_[hostClass]) {
        hostChosen_[hostClass] = true;
        hostChoices_.emplace_back(host);
    }
}

std::size_t RecordTable::Load(const std::string& logPath) {
    Clear();
    records::ForEachAccessRecordBatch(
        logPath, [this](const records::AccessRecordView* batch, std::size_t count) { AddBatch(batch, count); });
    // The table is complete: give back the room kept for growth.
    records_.shrink_to_fit();
    texts_.ShrinkToFit();
    classes_.ShrinkToFit();
    class_.shrink_to_fit();
    top_.shrink_to_fit();
    topLevel_.shrink_to_fit();
    // Growing the table freed many large blocks that the allocator would
    // otherwise keep resident.
    platform::ReleaseFreeMemory();
    return records_.size();
}

void RecordTable::Clear() { *this = RecordTable(); }

std::optional<RecordTable::Id> RecordTable::FindClass(std::string_view text) const { return classes_.Find(text); }

std::size_t RecordTable::MemoryBytes() const {
    std::size_t bytes = records_.capacity() * sizeof(Record) + texts_.MemoryBytes() + classes_.MemoryBytes() +
                        (class_.capacity() + top_.capacity()) * sizeof(Id) + topLevel_.capacity() +
                        (shareChosen_.capacity() + hostChosen_.capacity()) / 8 +
                        oddTimes_.capacity() * sizeof(platform::SystemTime);
    // Each choice: the string object itself plus the text it holds.
    for (const auto& s : shareChoices_) bytes += sizeof(std::string) + s.capacity();
    for (const auto& s : hostChoices_) bytes += sizeof(std::string) + s.capacity();
    return bytes;
}

}  // namespace corvane::stats
