/*
 * Implements the container behind both record lists. The vector of owned slots is the visible list
 * order. byHost_ points each host at its slots for look-ups, and byAge_, built only once a
 * kReplaceOldest list fills, orders slots by (time, stamp sequence) for eviction. Every insertion
 * goes through Insert, which refuses or evicts when full, indexes the slot, and places it by
 * binary search when the list is known to be ordered, else appends and sorts. Both maps hold raw
 * pointers into the slots, so each removal unindexes a slot before the vector destroys it.
 */
#include "records/timed_record_list.h"

#include <algorithm>
#include <iterator>

#include "platform/ascii.h"
#include "platform/endpoint.h"
#include "platform/text.h"

namespace corvane::records {

// An empty text on either side is a wildcard: a rule with an empty User matches every user, and an
// empty value matches every rule.
bool FieldMatches(std::string_view rule, std::string_view value) {
    return rule.empty() || value.empty() || platform::EqualsAsciiNoCase(rule, value);
}

// The cheap text comparison runs first; addresses are parsed only when it fails, and both texts
// must parse for the address comparison to count.
bool HostMatches(std::string_view rule, std::string_view host) {
    if (FieldMatches(rule, host)) return true;
    const auto ruleAddress = platform::Endpoint::Parse(rule);
    const auto hostAddress = platform::Endpoint::Parse(host);
    return ruleAddress && hostAddress && ruleAddress->SameHost(*hostAddress);
}

TimedRecordList::TimedRecordList(FullListPolicy policy) : policy_(policy) { slots_.reserve(kRecordListCapacity); }

TimedRecordList::~TimedRecordList() = default;

std::vector<TimedRecord> TimedRecordList::Snapshot() const {
    std::vector<TimedRecord> out;
    out.reserve(slots_.size());
    for (const auto& slot : slots_) out.push_back(slot->record);
    return out;
}

// When only one slot has this host, it is returned without the linear PositionOf scan.
TimedRecordList::Slot* TimedRecordList::Find(std::string_view host) const {
    const auto [first, last] = byHost_.equal_range(host);
    if (first == last) return nullptr;
    if (std::next(first) == last) return first->second;
    // Several rules share the Host: the first in list order.
    Slot* best = nullptr;
    // Each candidate costs a PositionOf scan, so this loop is linear in list size per candidate.
    int bestAt = -1;
    for (auto it = first; it != last; ++it) {
        const int at = PositionOf(it->second);
        if (best == nullptr || at < bestAt) best = it->second, bestAt = at;
    }
    return best;
}

// The host is matched byte for byte through the map key and the user without ASCII case; the first
// hit is in the multimap's order, not list order.
TimedRecordList::Slot* TimedRecordList::FindRule(std::string_view host, std::string_view user) const {
    const auto [first, last] = byHost_.equal_range(host);
    for (auto it = first; it != last; ++it) {
        if (platform::EqualsAsciiNoCase(it->second->record.user, user)) return it->second;
    }
    return nullptr;
}

// Only the multimap entry pointing at this exact slot goes, so other rules with the same host stay
// indexed; the slot must still be alive and its host unchanged.
void TimedRecordList::Unindex(const Slot& slot) {
    const auto [first, last] = byHost_.equal_range(slot.record.host);
    for (auto it = first; it != last; ++it) {
        if (it->second == &slot) {
            byHost_.erase(it);
            return;
        }
    }
}

// Compares by pointer identity; returns -1 when the slot is not in the list.
int TimedRecordList::PositionOf(const Slot* slot) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].get() == slot) return static_cast<int>(i);
    return -1;
}

int TimedRecordList::IndexOf(std::string_view host) const {
    const Slot* slot = Find(host);
    return slot ? PositionOf(slot) : -1;
}

void TimedRecordList::Restamp(Slot& slot, const platform::SystemTime& time) {
    // Order is lost only when the time really changes and the list was ordered by time.
    if (slot.record.time != time) FieldChanged(kSortByTime);
    // The old time and old sequence form the key, so this erase must come before either is
    // overwritten.
    if (agesIndexed_) byAge_.erase({platform::ToMilliseconds(slot.record.time), slot.stampSeq});
    slot.record.time = time;
    // A fresh sequence on every stamp means that, among equal times, the slot stamped earliest is
    // evicted first.
    slot.stampSeq = nextSeq_++;
    if (agesIndexed_) byAge_.emplace(AgeKey{platform::ToMilliseconds(time), slot.stampSeq}, &slot);
}

void TimedRecordList::FieldChanged(std::int32_t field) {
    // A change to a field other than the ordered key keeps the known order; editing User while
    // ordered by time needs no re-sort.
    if (ordered_ && orderedKey_ == field) ordered_ = false;
}

bool TimedRecordList::KeyIsValid() const {
    // A key of 4 or a direction of 2, for example, makes Sort leave the list as it is.
    return sortKey >= kSortByHost && sortKey <= kSortByTime && (sortDescending == 0 || sortDescending == 1);
}

bool TimedRecordList::InOrder() const {
    return ordered_ && orderedKey_ == sortKey && orderedDescending_ == sortDescending;
}

bool TimedRecordList::Before(const Slot& a, const Slot& b) const {
    const TimedRecord& x = a.record;
    const TimedRecord& y = b.record;
    int c = 0;
    switch (sortKey) {
        case kSortByHost: c = platform::CompareNoCase(x.host, y.host); break;
        case kSortByUser: c = platform::CompareNoCase(x.user, y.user); break;
        case kSortByFolder: c = platform::CompareNoCase(x.folder, y.folder); break;
        default: c = platform::CompareTimes(x.time, y.time); break;
    }
    // Equal entries compare false both ways, which lets stable_sort and upper_bound keep their
    // relative order.
    return sortDescending == 0 ? c < 0 : c > 0;
}

void TimedRecordList::Sort() {
    // Skips the sort when the list is already known to be in the requested order.
    if (!KeyIsValid() || InOrder()) return;
    std::stable_sort(slots_.begin(), slots_.end(),
                     [this](const std::unique_ptr<Slot>& a, const std::unique_ptr<Slot>& b) { return Before(*a, *b); });
    ordered_ = true;
    orderedKey_ = sortKey;
    orderedDescending_ = sortDescending;
}

bool TimedRecordList::Insert(std::unique_ptr<Slot> slot) {
    // A full kReplaceOldest list keeps its count: with 4096 entries, the oldest is removed before
    // the new slot is indexed, so the new slot can never be the one evicted.
    if (slots_.size() >= kRecordListCapacity) {
        if (policy_ == FullListPolicy::kRefuse) return false;
        if (!agesIndexed_) IndexAges();
        EvictOldest();
    }
    Slot* raw = slot.get();
    byHost_.emplace(raw->record.host, raw);
    if (agesIndexed_) byAge_.emplace(AgeKey{platform::ToMilliseconds(raw->record.time), raw->stampSeq}, raw);
    if (KeyIsValid() && InOrder()) {
        // Appending and sorting stably puts the new entry after every entry
        // that does not sort after it: the same place as this search.
        const auto at =
            std::upper_bound(slots_.begin(), slots_.end(), raw,
                             [this](const Slot* n, const std::unique_ptr<Slot>& e) { return Before(*n, *e); });
        slots_.insert(at, std::move(slot));
    } else {
        // Appended out of order: with no valid order the entry stays last,
        // and the order known so far no longer holds.
        slots_.push_back(std::move(slot));
        // Sort then re-sorts everything if the key is valid; with an invalid key it does nothing
        // and the entry stays last.
        ordered_ = false;
        Sort();
    }
    return true;
}

void TimedRecordList::IndexAges() {
    byAge_.clear();
    for (const auto& slot : slots_)
        byAge_.emplace(AgeKey{platform::ToMilliseconds(slot->record.time), slot->stampSeq}, slot.get());
    // From here on Restamp, Insert and RemoveAt keep byAge_ current until Clear.
    agesIndexed_ = true;
}

void TimedRecordList::EvictOldest() {
    if (byAge_.empty()) return;
    // The map's first key is the smallest (time, sequence) pair: the oldest stamp.
    RemoveAt(PositionOf(byAge_.begin()->second));
}

bool TimedRecordList::Touch(std::string_view host, std::string_view user, std::string_view folder) {
    return TouchAt(host, user, folder, platform::CurrentClock().Now());
}

bool TimedRecordList::TouchAt(std::string_view host, std::string_view user, std::string_view folder,
                              const platform::SystemTime& now) {
    // An existing entry is updated in place and does not move, even when its new time breaks the
    // order; FieldChanged makes the next Sort redo it.
    if (Slot* s = Find(host)) {
        Restamp(*s, now);
        if (s->record.user != user) {
            s->record.user = user;
            FieldChanged(kSortByUser);
        }
        if (s->record.folder != folder) {
            s->record.folder = folder;
            FieldChanged(kSortByFolder);
        }
        return true;
    }
    auto slot = std::make_unique<Slot>();
    slot->record.time = now;
    slot->record.host = host;
    slot->record.user = user;
    slot->record.folder = folder;
    slot->stampSeq = nextSeq_++;
    return Insert(std::move(slot));
}

bool TimedRecordList::PutBlock(std::string_view host, std::string_view user, std::int32_t flag) {
    // PutBlock matches by Host alone, PutRule by Host and User together; both share PutRuleAt.
    return PutRuleAt(Find(host), host, user, flag);
}

bool TimedRecordList::PutRule(std::string_view host, std::string_view user, std::int32_t flag) {
    return PutRuleAt(FindRule(host, user), host, user, flag);
}

// Puts a block rule into `existing` (restamped as never, user and flag
// replaced) or, when there is none, into a new entry.
bool TimedRecordList::PutRuleAt(Slot* existing, std::string_view host, std::string_view user, std::int32_t flag) {
    if (existing) {
        // The default time is the all-zero "never"; Folder is left untouched.
        Restamp(*existing, platform::SystemTime{});
        if (existing->record.user != user) {
            existing->record.user = user;
            FieldChanged(kSortByUser);
        }
        existing->record.flag = flag;
        return true;
    }
    auto slot = std::make_unique<Slot>();
    slot->record.host = host;
    slot->record.user = user;
    slot->record.flag = flag;
    slot->stampSeq = nextSeq_++;
    return Insert(std::move(slot));
}

void TimedRecordList::SetFlag(int index, std::int32_t flag) {
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) return;
    // Flag is not a sort key, so order is unaffected.
    slots_[static_cast<std::size_t>(index)]->record.flag = flag;
}

bool TimedRecordList::PutLogged(std::string_view host, std::string_view folder, const platform::SystemTime& time) {
    if (Slot* s = Find(host)) {
        Restamp(*s, time);
        // An empty folder keeps the entry's folder rather than blanking it.
        if (!folder.empty() && s->record.folder != folder) {
            s->record.folder = folder;
            FieldChanged(kSortByFolder);
        }
        return true;
    }
    auto slot = std::make_unique<Slot>();
    slot->record.time = time;
    slot->record.host = host;
    slot->record.folder = folder;
    slot->stampSeq = nextSeq_++;
    return Insert(std::move(slot));
}

void TimedRecordList::SetTime(int index, const platform::SystemTime& time) {
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) return;
    Restamp(*slots_[static_cast<std::size_t>(index)], time);
}

int TimedRecordList::FindBlockingRule(std::string_view host, std::string_view user) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const TimedRecord& r = slots_[i]->record;
        // Searches in list order, so the earliest match under the current sort wins;
        // kBlockAutomatic entries count as enabled like flag 1.
        if (r.flag != 0 && HostMatches(r.host, host) && FieldMatches(r.user, user)) return static_cast<int>(i);
    }
    return -1;
}

void TimedRecordList::RemoveAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) return;
    const auto at = slots_.begin() + index;
    Slot& slot = **at;
    // Both maps are cleaned first because erasing the vector element destroys the slot they point
    // to.
    Unindex(slot);
    if (agesIndexed_) byAge_.erase({platform::ToMilliseconds(slot.record.time), slot.stampSeq});
    slots_.erase(at);
}

void TimedRecordList::Clear() {
    slots_.clear();
    byHost_.clear();
    byAge_.clear();
    agesIndexed_ = false;
    sortKey = kSortByHost;
    sortDescending = 0;
    // An empty list counts as ordered by host ascending, matching the reset key, so the next
    // insert uses binary search.
    ordered_ = true;
    orderedKey_ = kSortByHost;
    orderedDescending_ = 0;
}

}  // namespace corvane::records
