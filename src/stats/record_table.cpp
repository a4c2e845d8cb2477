#include "stats/record_table.h"

#include "platform/text.h"
#include "stats/derived.h"

namespace corvane::stats {

void RecordTable::Grow(std::size_t textCount) {
    if (class_.size() >= textCount) return;
    class_.resize(textCount, kNone);
    top_.resize(textCount, kNone);
    topLevel_.resize(textCount, 0);
}

RecordTable::Id RecordTable::InternKey(std::string_view text) {
    const Id id = texts_.Intern(text);
    Grow(texts_.Size());
    if (class_[id] == kNone) {
        class_[id] = classes_.Intern(platform::ToUpper(text));
        shareChosen_.resize(classes_.Size(), false);
        hostChosen_.resize(classes_.Size(), false);
    }
    return id;
}

RecordTable::Id RecordTable::InternPath(std::string_view path) {
    const Id id = InternKey(path);
    if (top_[id] == kNone) {
        // The path's text stays where it is while the pool grows, so the
        // view into it is still good after interning its top folder.
        const Id top = InternKey(TopFolder(texts_.Text(id)));
        top_[id] = top;
        topLevel_[id] = SeparatorCount(texts_.Text(id)) == 1 ? 1 : 0;
    }
    return id;
}

void RecordTable::Add(const records::AccessRecord& r) {
    Record rec;
    rec.time = r.time;
    rec.kind = r.kind;
    rec.host = InternKey(r.host);
    rec.user = InternKey(r.user);
    rec.path = InternPath(r.path);
    rec.detail = texts_.Intern(r.detail);
    Grow(texts_.Size());
    records_.push_back(rec);

    const Id top = top_[rec.path];
    const Id topClass = class_[top];
    if (!texts_.Text(top).empty() && !shareChosen_[topClass]) {
        shareChosen_[topClass] = true;
        shareChoices_.emplace_back(texts_.Text(top));
    }
    const bool namesHost = r.kind == records::kKindLogin || r.kind == records::kKindShareChanged ||
                           r.kind == records::kKindShareDeleted;
    const Id hostClass = class_[rec.host];
    if (namesHost && !hostChosen_[hostClass]) {
        hostChosen_[hostClass] = true;
        hostChoices_.push_back(r.host);
    }
}

std::size_t RecordTable::Load(const std::string& logPath) {
    Release();
    records::AccessLogFile file = records::OpenAccessLogForReading(logPath);
    if (!file) return 0;
    records::AccessRecord record;
    while (records::ReadAccessRecord(file, record)) Add(record);
    records::CloseAccessLog(file);
    records_.shrink_to_fit();
    return records_.size();
}

void RecordTable::Release() { *this = RecordTable(); }

std::optional<RecordTable::Id> RecordTable::FindClass(std::string_view text) const {
    return classes_.Find(platform::ToUpper(text));
}

std::size_t RecordTable::MemoryBytes() const {
    std::size_t bytes = records_.capacity() * sizeof(Record) + texts_.MemoryBytes() + classes_.MemoryBytes() +
                        (class_.capacity() + top_.capacity()) * sizeof(Id) + topLevel_.capacity() +
                        (shareChosen_.capacity() + hostChosen_.capacity()) / 8;
    for (const auto& s : shareChoices_) bytes += sizeof s + s.capacity();
    for (const auto& s : hostChoices_) bytes += sizeof s + s.capacity();
    return bytes;
}

}  // namespace corvane::stats
