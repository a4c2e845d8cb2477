#include "stats/record_table.h"

#include <stdexcept>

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
    AddFields(r.time, r.kind, r.host, r.user, records::NormaliseLogPath(r.path), r.detail);
}

void RecordTable::Add(const records::AccessRecordView& r) {
    AddFields(r.time, r.kind, r.host, r.user, records::NormaliseLogPath(r.path), r.detail);
}

void RecordTable::AddFields(const platform::SystemTime& time, std::int32_t kind, std::string_view host,
                            std::string_view user, std::string_view path, std::string_view detail) {
    if (records_.size() >= kNone) throw std::length_error("record table full");
    Record rec;
    rec.time = time;
    rec.kind = kind;
    rec.host = InternKey(host);
    rec.user = InternKey(user);
    rec.path = InternPath(path);
    rec.detail = texts_.Intern(detail);
    Grow(texts_.Size());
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
    records::ForEachAccessRecord(logPath, [this](const records::AccessRecordView& r) { Add(r); });
    records_.shrink_to_fit();
    return records_.size();
}

void RecordTable::Clear() { *this = RecordTable(); }

std::optional<RecordTable::Id> RecordTable::FindClass(std::string_view text) const {
    return classes_.Find(platform::ToUpper(text));
}

std::size_t RecordTable::MemoryBytes() const {
    std::size_t bytes = records_.capacity() * sizeof(Record) + texts_.MemoryBytes() + classes_.MemoryBytes() +
                        (class_.capacity() + top_.capacity()) * sizeof(Id) + topLevel_.capacity() +
                        (shareChosen_.capacity() + hostChosen_.capacity()) / 8;
    // Each choice: the string object itself plus the text it holds.
    for (const auto& s : shareChoices_) bytes += sizeof(std::string) + s.capacity();
    for (const auto& s : hostChoices_) bytes += sizeof(std::string) + s.capacity();
    return bytes;
}

}  // namespace corvane::stats
