#pragma once
// One consumer's copy of the access log: every record in file order (index 0
// the oldest), with its texts kept once in a pool, plus the two choice lists
// of the statistics window (distinct shares, distinct hosts).
//
// Each statistics window and each report owns its own table; nothing is
// shared, so clearing one table never empties another.
//
// Not synchronised: used by its owner's thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/local_time.h"
#include "records/access_log.h"
#include "stats/case_classes.h"
#include "stats/text_pool.h"

namespace corvane::stats {

class RecordTable {
public:
    using Id = TextPool::Id;
    static constexpr Id kNone = 0xFFFFFFFFu;

    // Eight bytes of time (TimeOf gives it back) instead of sixteen: a
    // table holds a million records.
    struct Record {
        std::uint32_t timeLow = 0;
        std::uint32_t timeHigh = 0;
        std::int32_t kind = 0;
        Id host = 0;
        Id user = 0;
        Id path = 0;
        Id detail = 0;
    };

    // Replaces the table with every record of the log at `logPath`. A missing
    // or unreadable log gives an empty table; a damaged tail ends the reading
    // and what came before it is kept. Returns the number of records.
    std::size_t Load(const std::string& logPath);

    // Adds one record after the newest, its path normalised as a reader of
    // the log would see it.
    void Add(const records::AccessRecord& record);
    void Add(const records::AccessRecordView& record);

    // Empties the table and both choice lists.
    void Clear();

    std::size_t Size() const { return records_.size(); }
    const Record& At(std::size_t index) const { return records_[index]; }
    // The record's time, exactly as the log held it.
    platform::SystemTime TimeOf(const Record& record) const;
    std::string_view Text(Id id) const { return texts_.Text(id); }
    std::size_t TextCount() const { return texts_.Size(); }

    // Texts that are equal ignoring case share one class id, dense from 0 to
    // ClassCount() - 1. Known for every host, user, path and top folder.
    Id ClassOf(Id text) const { return class_[text]; }
    std::size_t ClassCount() const { return classes_.Size(); }
    // The class of any text, when some host, user, path or top folder of the
    // table has it.
    std::optional<Id> FindClass(std::string_view text) const;

    // For path texts: the id of TopFolder(path), and whether the path is a
    // share's own top level (exactly one separator).
    Id TopFolderOf(Id path) const { return top_[path]; }
    bool IsShareTopLevel(Id path) const { return topLevel_[path] != 0; }

    // Distinct non-empty top folders of all paths, and distinct hosts of the
    // login and share-change records, in order of first appearance; case is
    // ignored when telling texts apart.
    const std::vector<std::string>& ShareChoices() const { return shareChoices_; }
    const std::vector<std::string>& HostChoices() const { return hostChoices_; }

    // Bytes held, for the memory figures of the benchmark.
    std::size_t MemoryBytes() const;

    // The order of every text with a-z folded (RankTexts in views.h), when
    // someone has worked it out: text columns then sort by it instead of
    // ordering their texts at every refresh. Empty until set; Load and
    // Clear drop it.
    const std::vector<std::uint32_t>& TextRanks() const { return ranks_; }
    void SetTextRanks(std::vector<std::uint32_t> ranks) { ranks_ = std::move(ranks); }

private:
    void AddFields(const platform::SystemTime& time, std::int32_t kind, std::string_view host, std::string_view user,
                   std::string_view path, std::string_view detail, std::uint32_t pathHash);
    void AddBatch(const records::AccessRecordView* batch, std::size_t count);
    void PackTime(const platform::SystemTime& time, Record& record);
    Id InternKey(std::string_view text, std::uint32_t hash);
    Id InternPath(std::string_view path, std::uint32_t hash);
    bool IsText(Id id, std::string_view text) const { return id != kNone && texts_.Text(id) == text; }
    void Grow(std::size_t textCount);

    std::vector<Record> records_;
    TextPool texts_;
    CaseClasses classes_;
    // Times whose fields do not fit the packed form (a damaged or odd log).
    std::vector<platform::SystemTime> oddTimes_;
    std::vector<Id> class_;
    std::vector<Id> top_;
    std::vector<std::uint8_t> topLevel_;
    std::vector<bool> shareChosen_;  // by class
    std::vector<bool> hostChosen_;   // by class
    std::vector<std::string> shareChoices_;
    std::vector<std::string> hostChoices_;
    std::vector<std::uint32_t> ranks_;
    // The texts of the record added last: a log repeats a session's host,
    // user and path in runs, and a repeat then costs no hash look-up.
    Id lastHost_ = kNone;
    Id lastUser_ = kNone;
    Id lastPath_ = kNone;
    Id lastDetail_ = kNone;
};

}  // namespace corvane::stats
