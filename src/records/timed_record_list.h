#pragma once
// The timed record list: the container behind the block list and the list of
// last connections. Each entry has a time stamp, a flag and three texts and is
// keyed by its host text; a list holds at most 4096 entries and keeps itself
// in the order of its sort column and direction.
//
// Threads: a TimedRecordList is not synchronised. The two process-wide lists
// are reached only through GuardedRecordList (record_lists.h), whose mutex
// guards every operation and every walk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/local_time.h"

namespace corvane::records {

inline constexpr std::size_t kRecordListCapacity = 4096;

// Values of TimedRecordList::SortKey.
inline constexpr std::int32_t kSortByHost = 0;
inline constexpr std::int32_t kSortByUser = 1;
inline constexpr std::int32_t kSortByFolder = 2;
inline constexpr std::int32_t kSortByTime = 3;

// Flag of a block-list entry that failed logins put there: enabled, and
// its Time is when the ban ends by itself.
inline constexpr std::int32_t kBlockAutomatic = 2;

struct TimedRecord {
    platform::SystemTime time;  // all zero: never
    std::int32_t flag = 0;      // block list: 1 enabled, 0 disabled, kBlockAutomatic
    std::string host;           // the key
    std::string user;
    std::string folder;
};

// What an insertion into a full list does.
enum class FullListPolicy {
    kRefuse,         // the insertion is refused (block rules are never dropped)
    kReplaceOldest,  // the entry with the oldest Time makes room (among equal
                     // times, the one whose Time was set first)
};

// True when `rule` is empty, `value` is empty, or both are equal once every
// ASCII letter is upper-cased (C locale; other bytes compare as they are).
bool FieldMatches(std::string_view rule, std::string_view value);

// FieldMatches for the Host of a block rule, and also true when both texts
// are numeric addresses of the same host however each is written: an IPv6
// rule typed with capitals, zeros or "::" in another place holds against
// the client's text, and "::ffff:a.b.c.d" against a.b.c.d.
bool HostMatches(std::string_view rule, std::string_view host);

class TimedRecordList {
public:
    explicit TimedRecordList(FullListPolicy policy);
    ~TimedRecordList();
    TimedRecordList(const TimedRecordList&) = delete;
    TimedRecordList& operator=(const TimedRecordList&) = delete;

    // The order Sort applies: kSortBy* and 0 ascending / 1 descending; any
    // other value leaves the order as it is. Set both, then call Sort.
    std::int32_t sortKey = kSortByHost;
    std::int32_t sortDescending = 0;

    FullListPolicy Policy() const { return policy_; }
    std::size_t Count() const { return slots_.size(); }
    // Entry `index` (< Count()). The reference is valid until the next
    // change of the list; copy what must outlive the caller's lock.
    const TimedRecord& At(std::size_t index) const { return slots_[index]->record; }
    // Copies of every entry in list order.
    std::vector<TimedRecord> Snapshot() const;

    // Index of the first entry whose Host equals `host` byte for byte, or -1.
    int IndexOf(std::string_view host) const;

    // The three insertions. An existing entry with the same Host is updated
    // in place and keeps its place; otherwise a new entry is added and the
    // list re-sorted. False only when a full list refuses the new entry.
    //
    // Touch: Time = now (the program's clock), User and Folder replaced.
    bool Touch(std::string_view host, std::string_view user, std::string_view folder);
    // Touch with Time = `now`, read by the caller (before taking a lock).
    bool TouchAt(std::string_view host, std::string_view user, std::string_view folder,
                 const platform::SystemTime& now);
    // PutBlock: Time = all zero, User and Flag replaced, Folder kept.
    bool PutBlock(std::string_view host, std::string_view user, std::int32_t flag);
    // PutLogged: Time = `time`; Folder replaced only when `folder` is not
    // empty; a new entry has an empty User and Flag 0.
    bool PutLogged(std::string_view host, std::string_view folder, const platform::SystemTime& time);

    // A block rule as the block editors add it: a rule is identified by its
    // Host (byte for byte) and User (ASCII letters without case) together,
    // so two rules for the same address and different users, or two
    // name-only rules, live side by side. The rule with both equal gets
    // Time = all zero, the given User text and Flag; otherwise a new rule is
    // added. False only when a full list refuses the new rule.
    bool PutRule(std::string_view host, std::string_view user, std::int32_t flag);
    // Sets the Flag of entry `index`, keeping its Time (a check box on the
    // block page); ignored when index is out of range.
    void SetFlag(int index, std::int32_t flag);

    // Sets the Time of entry `index`; ignored when index is out of range.
    void SetTime(int index, const platform::SystemTime& time);

    // Index of the first enabled entry (Flag != 0) whose Host matches with
    // HostMatches and whose User matches with FieldMatches, or -1: the block
    // rule that refuses a login.
    int FindBlockingRule(std::string_view host, std::string_view user) const;

    // Removes entry `index`; later entries move one place forward. Ignored
    // when index is negative or not below Count().
    void RemoveAt(int index);

    // Stable sort by SortKey and SortDescending: texts compared without case
    // (Unicode case mapping), times chronologically with an all-zero time
    // ("never") as the oldest. Entries that compare equal keep their order.
    void Sort();

    // Removes every entry and resets SortKey and SortDescending to 0.
    void Clear();

    // The block file. Save writes the entries in list order (Time, Flag, Host
    // and User; Folder is not stored), replacing the file atomically; an entry
    // whose Host or User is longer than kMaxBlockText bytes is left out, since
    // no reader could take it back. Returns false when nothing was written.
    bool SaveToFile(const std::string& path) const;
    // Load adds each stored entry with PutRule (the stored Time is dropped)
    // without emptying the list first, so a stored rule repeating one already
    // in the list (same Host and User) updates it instead of adding a twin. A damaged file keeps the entries that
    // are whole before the first bad one. Returns the number of entries read;
    // a file that cannot be read leaves the list as it is.
    std::size_t LoadFromFile(const std::string& path);

private:
    struct Slot {
        TimedRecord record;
        std::uint64_t stampSeq = 0;  // order in which Times were set
    };
    using AgeKey = std::pair<std::int64_t, std::uint64_t>;

    // Heterogeneous look-up: a host given as a view needs no copy.
    struct HostHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    Slot* Find(std::string_view host) const;
    Slot* FindRule(std::string_view host, std::string_view user) const;
    bool PutRuleAt(Slot* existing, std::string_view host, std::string_view user, std::int32_t flag);
    void Unindex(const Slot& slot);
    bool Insert(std::unique_ptr<Slot> slot);
    void EvictOldest();
    void IndexAges();
    void Restamp(Slot& slot, const platform::SystemTime& time);
    void FieldChanged(std::int32_t field);
    bool KeyIsValid() const;
    bool InOrder() const;
    bool Before(const Slot& a, const Slot& b) const;
    int PositionOf(const Slot* slot) const;

    FullListPolicy policy_;
    std::vector<std::unique_ptr<Slot>> slots_;  // list order
    // Host -> entries; several only in a block list with rules per user.
    std::unordered_multimap<std::string, Slot*, HostHash, std::equal_to<>> byHost_;
    // Oldest first. Built when a kReplaceOldest list first fills up, then
    // kept up to date until Clear, so lists that never fill pay nothing.
    std::map<AgeKey, Slot*> byAge_;
    bool agesIndexed_ = false;
    std::uint64_t nextSeq_ = 0;
    // The entries are known to be in order for this key and direction, so a
    // new entry can be placed by binary search instead of a full sort.
    bool ordered_ = true;
    std::int32_t orderedKey_ = kSortByHost;
    std::int32_t orderedDescending_ = 0;
};

// Longest Host or User the block file holds (its readers' buffer is 260
// bytes, terminator included).
inline constexpr std::size_t kMaxBlockText = 259;

}  // namespace corvane::records
