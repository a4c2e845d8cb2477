#include "stats/views.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "platform/ascii.h"
#include "platform/endpoint.h"
#include "platform/text.h"
#include "stats/derived.h"

namespace corvane::stats {

namespace {

using Id = RecordTable::Id;
constexpr Id kNone = RecordTable::kNone;

// Where a column's text comes from.
enum class Source { kHost, kUser, kPath, kTopFolder, kShownPath, kCount, kTime, kAction };

std::array<Source, kColumnCount> SourcesOf(View view) {
    switch (view) {
        case View::kHosts: return {Source::kHost, Source::kCount, Source::kTime, Source::kPath};
        case View::kShares: return {Source::kTopFolder, Source::kCount, Source::kTime, Source::kHost};
        case View::kFiles: return {Source::kPath, Source::kCount, Source::kTime, Source::kHost};
        case View::kLogins: return {Source::kUser, Source::kCount, Source::kHost, Source::kTime};
        case View::kHostDetails: return {Source::kTime, Source::kAction, Source::kShownPath, Source::kUser};
        case View::kShareDetails: return {Source::kTime, Source::kAction, Source::kShownPath, Source::kHost};
    }
    return {};
}

bool IsSummary(View view) { return static_cast<int>(view) < static_cast<int>(View::kHostDetails); }

bool IsShareChange(std::int32_t kind) {
    return kind == records::kKindShareChanged || kind == records::kKindShareDeleted;
}

// The named kinds, so that an action text can be told apart from pool texts
// by a number of its own.
constexpr std::int32_t kNamedKinds[] = {1, 2, 3, 16, 17, 18, 19, 33, 34, 35, 36, 49, 51};
constexpr std::uint32_t kActionSlots = std::size(kNamedKinds) + 1;  // + unknown

std::uint32_t ActionSlot(std::int32_t kind) {
    for (std::uint32_t i = 0; i < std::size(kNamedKinds); ++i)
        if (kNamedKinds[i] == kind) return i;
    return std::size(kNamedKinds);
}

std::int32_t KindOfSlot(std::uint32_t slot) { return slot < std::size(kNamedKinds) ? kNamedKinds[slot] : 0; }

std::uint64_t DayKey(const platform::SystemTime& t) {
    return (static_cast<std::uint64_t>(t.year) << 32) | (static_cast<std::uint64_t>(t.month) << 16) | t.day;
}

// Sorts the indices of `texts` in byte order (bytes unsigned, a text that
// is a prefix of another first) eight bytes at a time: each round sorts
// integers, and only the runs that agree on every byte so far go on to the
// next eight. Paths share long prefixes ("/Share/folder/..."); comparing them
// as whole texts would walk those prefixes at every comparison.
std::vector<std::uint32_t> ByteOrder(const std::vector<std::string_view>& texts) {
    struct Item {
        std::uint64_t word;  // the eight bytes at the depth, big-endian, zero-padded
        std::uint32_t left;  // bytes of the text from the depth on, at most 9
        std::uint32_t index;
        bool operator<(const Item& o) const { return word != o.word ? word < o.word : left < o.left; }
        bool SameKey(const Item& o) const { return word == o.word && left == o.left; }
    };
    auto keyAt = [&](Item& item, std::size_t depth) {
        const std::string_view t = texts[item.index];
        const std::size_t from = std::min(depth, t.size());
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i)
            word = (word << 8) | (from + i < t.size() ? static_cast<unsigned char>(t[from + i]) : 0u);
        item.word = word;
        item.left = static_cast<std::uint32_t>(std::min<std::size_t>(t.size() - from, 9));
    };
    std::vector<Item> items(texts.size());
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        items[i].index = i;
        keyAt(items[i], 0);
    }
    struct Range {
        std::size_t begin, end, depth;
    };
    std::vector<Range> pending{{0, items.size(), 0}};
    while (!pending.empty()) {
        const Range r = pending.back();
        pending.pop_back();
        if (r.depth > 0)
            for (std::size_t i = r.begin; i < r.end; ++i) keyAt(items[i], r.depth);
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(r.begin),
                  items.begin() + static_cast<std::ptrdiff_t>(r.end));
        // Runs of texts equal so far that go on past these eight bytes.
        for (std::size_t i = r.begin; i < r.end;) {
            std::size_t j = i + 1;
            while (j < r.end && items[j].SameKey(items[i])) ++j;
            if (j - i > 1 && items[i].left > 8) pending.push_back({i, j, r.depth + 8});
            i = j;
        }
    }
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].index;
    return order;
}

// Four dot-separated decimal numbers of 0 to 255, first in the top byte.
std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    std::uint32_t packed = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        packed = (packed << 8) | value;
    }
    if (pos != text.size()) return std::nullopt;
    return packed;
}

// Decides, with one upper-casing per distinct text, whether a record's
// filter field contains the filter text.
class Filter {
public:
    Filter(const RecordTable& table, const StatsTexts& texts, FilterField field, const std::string& text)
        : table_(table), texts_(texts), field_(field), text_(platform::ToUpper(text)) {
        if (!text_.empty()) memo_.assign(field_ == FilterField::kAction ? kActionSlots : table.TextCount(), 0);
    }

    bool Passes(const RecordTable::Record& r) {
        if (text_.empty()) return true;
        switch (field_) {
            case FilterField::kHost: return Contains(r.host, table_.Text(r.host));
            case FilterField::kPath: return Contains(r.path, table_.Text(r.path));
            case FilterField::kUser: return Contains(r.user, table_.Text(r.user));
            case FilterField::kShare: {
                const Id top = table_.TopFolderOf(r.path);
                return Contains(top, table_.Text(top));
            }
            case FilterField::kAction: return Contains(ActionSlot(r.kind), ActionText(r.kind, texts_));
        }
        return false;
    }

private:
    bool Contains(std::uint32_t slot, std::string_view value) {
        std::uint8_t& known = memo_[slot];
        if (known == 0) known = platform::ToUpper(value).find(text_) != std::string::npos ? 1 : 2;
        return known == 1;
    }

    const RecordTable& table_;
    const StatsTexts& texts_;
    FilterField field_;
    std::string text_;
    std::vector<std::uint8_t> memo_;  // 0 unknown, 1 contains, 2 does not
};

}  // namespace

const std::vector<FilterField>& FilterFieldsOf(View view) {
    using F = FilterField;
    static const std::vector<FilterField> kFields[kViewCount] = {
        {F::kHost, F::kPath},
        {F::kShare, F::kHost},
        {F::kPath, F::kHost},
        {F::kUser, F::kHost},
        {F::kAction, F::kPath, F::kUser},
        {F::kHost, F::kAction, F::kPath},
    };
    return kFields[static_cast<int>(view)];
}

std::vector<std::string> FilterItemKeys(View view) {
    static const char* const kKeys[kViewCount][3] = {
        {"msgHost", "msgPath", nullptr},  {"msgShares", "msgHost", nullptr},   {"msgFile", "msgHost", nullptr},
        {"msgLogin", "msgHost", nullptr}, {"msgAction", "msgPath", "msgUser"}, {"msgHost", "msgAction", "msgPath"},
    };
    std::vector<std::string> keys;
    for (const char* key : kKeys[static_cast<int>(view)])
        if (key) keys.emplace_back(key);
    return keys;
}

std::array<const char*, kColumnCount> ColumnKeys(View view) {
    switch (view) {
        case View::kHosts: return {"msgHost", "msgAccessCount", "msgLastAccess", "msgLastPath"};
        case View::kShares: return {"msgShares", "msgAccessCount", "msgLastAccess", "msgLastHost"};
        case View::kFiles: return {"msgFile", "msgAccessCount", "msgLastAccess", "msgLastHost"};
        case View::kLogins: return {"msgLogin", "msgAccessCount", "msgLastHost", "msgLastAccess"};
        case View::kHostDetails: return {"msgTime", "msgAction", "msgPath", "msgUser"};
        case View::kShareDetails: return {"msgTime", "msgAction", "msgPath", "msgHost"};
    }
    return {};
}

std::array<ColumnKind, kColumnCount> ColumnKinds(View view) {
    std::array<ColumnKind, kColumnCount> kinds{};
    const auto sources = SourcesOf(view);
    for (int c = 0; c < kColumnCount; ++c) {
        switch (sources[c]) {
            case Source::kHost: kinds[c] = ColumnKind::kHost; break;
            case Source::kCount: kinds[c] = ColumnKind::kCount; break;
            case Source::kTime: kinds[c] = ColumnKind::kTime; break;
            default: kinds[c] = ColumnKind::kText; break;
        }
    }
    return kinds;
}

void ClickColumn(SortState& state, int column) {
    if (column == state.column) {
        state.descending = !state.descending;
    } else {
        state.column = column;
        state.descending = false;
    }
}

int ColumnImage(const SortState& state, int column) { return column == state.column ? 1 + state.descending : 0; }

std::string ViewRows::Cell(std::size_t row, int column) const {
    const Row& rw = rows_[row];
    const RecordTable::Record& r = table_->At(rw.record);
    switch (SourcesOf(view_)[column]) {
        case Source::kHost: return std::string(table_->Text(r.host));
        case Source::kUser: return std::string(table_->Text(r.user));
        case Source::kPath: return std::string(table_->Text(r.path));
        case Source::kTopFolder: return std::string(table_->Text(table_->TopFolderOf(r.path)));
        case Source::kShownPath: return std::string(table_->Text(IsShareChange(r.kind) ? r.detail : r.path));
        case Source::kCount: return std::to_string(rw.count);
        case Source::kTime: return TimeText(table_->TimeOf(r));
        case Source::kAction: return ActionText(r.kind, *texts_);
    }
    return {};
}

std::array<std::string, kColumnCount> ViewRows::Cells(std::size_t row) const {
    std::array<std::string, kColumnCount> cells;
    for (int c = 0; c < kColumnCount; ++c) cells[c] = Cell(row, c);
    return cells;
}

std::string ViewRows::RecordCountText() const {
    return texts_->Get("msgRecordCount") + ": " + std::to_string(rows_.size());
}

std::vector<std::uint32_t> RankTexts(const RecordTable& table) {
    std::string folded;
    std::vector<std::pair<std::size_t, std::size_t>> spans(table.TextCount());
    for (std::size_t id = 0; id < spans.size(); ++id) {
        const std::string_view text = table.Text(static_cast<Id>(id));
        spans[id] = {folded.size(), text.size()};
        for (const char ch : text) folded.push_back(platform::AsciiUpper(ch));
    }
    std::vector<std::string_view> foldedTexts(spans.size());
    for (std::size_t id = 0; id < spans.size(); ++id)
        foldedTexts[id] = std::string_view(folded).substr(spans[id].first, spans[id].second);
    const std::vector<std::uint32_t> order = ByteOrder(foldedTexts);
    std::vector<std::uint32_t> ranks(spans.size(), 0);
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && foldedTexts[order[k - 1]] != foldedTexts[order[k]]) ++next;
        ranks[order[k]] = next;
    }
    return ranks;
}

// Text columns: the rank of each row's text among the distinct texts of the
// column, equal texts sharing a rank. Sorting the few distinct texts once is
// far cheaper than comparing texts for every pair the row sort looks at;
// when the table knows the rank of every text already, there is nothing to
// sort at all.
std::vector<std::uint64_t> ViewRows::TextRanks(int column) const {
    const Source source = SourcesOf(view_)[column];
    const std::size_t poolSize = table_->TextCount();
    const std::vector<std::uint32_t>& known = table_->TextRanks();
    auto tokenOf = [&](const Row& row) -> std::uint32_t {
        const RecordTable::Record& r = table_->At(row.record);
        switch (source) {
            case Source::kHost: return r.host;
            case Source::kUser: return r.user;
            case Source::kPath: return r.path;
            case Source::kTopFolder: return table_->TopFolderOf(r.path);
            case Source::kShownPath: return IsShareChange(r.kind) ? r.detail : r.path;
            case Source::kAction: return static_cast<std::uint32_t>(poolSize + ActionSlot(r.kind));
            default: return 0;
        }
    };
    auto textOf = [&](std::uint32_t token) -> std::string_view {
        if (token < poolSize) return table_->Text(token);
        return ActionText(KindOfSlot(static_cast<std::uint32_t>(token - poolSize)), *texts_);
    };

    if (source != Source::kAction && known.size() == poolSize) {
        std::vector<std::uint64_t> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = known[tokenOf(rows_[i])];
        return keys;
    }

    std::vector<std::uint32_t> tokens(rows_.size());
    std::vector<std::uint32_t> rank(poolSize + kActionSlots, kNone);
    std::vector<std::uint32_t> distinct;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        tokens[i] = tokenOf(rows_[i]);
        if (rank[tokens[i]] == kNone) {
            rank[tokens[i]] = 0;
            distinct.push_back(tokens[i]);
        }
    }
    // Only a-z are folded, so the folded texts in byte order are the
    // column's order.
    std::string folded;
    std::vector<std::pair<std::size_t, std::size_t>> spans(distinct.size());
    for (std::size_t k = 0; k < distinct.size(); ++k) {
        const std::string_view text = textOf(distinct[k]);
        spans[k] = {folded.size(), text.size()};
        for (const char ch : text) folded.push_back(platform::AsciiUpper(ch));
    }
    std::vector<std::string_view> foldedTexts(distinct.size());
    for (std::size_t k = 0; k < distinct.size(); ++k)
        foldedTexts[k] = std::string_view(folded).substr(spans[k].first, spans[k].second);
    const std::vector<std::uint32_t> order = ByteOrder(foldedTexts);
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && foldedTexts[order[k - 1]] != foldedTexts[order[k]]) ++next;
        rank[distinct[order[k]]] = next;
    }
    std::vector<std::uint64_t> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = rank[tokens[i]];
    return keys;
}

// Host columns: texts that are no address ("system", " ") first, by text;
// then IPv4 addresses by their number; then IPv6 addresses by theirs (an
// IPv4 client written ::ffff:a.b.c.d counts as a.b.c.d).
std::vector<std::uint64_t> ViewRows::HostKeys(int column) const {
    std::vector<std::uint64_t> keys = TextRanks(column);
    std::vector<std::optional<std::uint32_t>> v4(table_->TextCount());
    std::vector<std::optional<std::array<std::uint8_t, 16>>> v6(table_->TextCount());
    std::vector<bool> parsed(table_->TextCount(), false);
    std::vector<std::array<std::uint8_t, 16>> v6Seen;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Id host = table_->At(rows_[i].record).host;
        if (parsed[host]) continue;
        parsed[host] = true;
        const std::string_view text = table_->Text(host);
        v4[host] = ParseIpv4(text);
        if (v4[host] || text.find(':') == std::string_view::npos) continue;
        const auto address = platform::Endpoint::Parse(text);
        if (!address) continue;
        if (address->IsMappedV4()) {
            const auto& b = address->Bytes();
            v4[host] =
                (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15];
        } else {
            v6[host] = address->Bytes();
            v6Seen.push_back(address->Bytes());
        }
    }
    std::sort(v6Seen.begin(), v6Seen.end());
    v6Seen.erase(std::unique(v6Seen.begin(), v6Seen.end()), v6Seen.end());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Id host = table_->At(rows_[i].record).host;
        if (v4[host]) {
            keys[i] = (std::uint64_t{1} << 32) | *v4[host];
        } else if (v6[host]) {
            const auto rank = std::lower_bound(v6Seen.begin(), v6Seen.end(), *v6[host]) - v6Seen.begin();
            keys[i] = (std::uint64_t{2} << 32) + static_cast<std::uint64_t>(rank);
        }
    }
    return keys;
}

std::vector<std::uint64_t> ViewRows::SortKeys(int column) const {
    switch (ColumnKinds(view_)[column]) {
        case ColumnKind::kText: return TextRanks(column);
        case ColumnKind::kHost: return HostKeys(column);
        case ColumnKind::kCount: {
            std::vector<std::uint64_t> keys(rows_.size());
            for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = rows_[i].count;
            return keys;
        }
        case ColumnKind::kTime: {
            // The shown time has whole seconds, so rows within one second
            // are equal; the bias keeps years before 1601 in order.
            std::vector<std::uint64_t> keys(rows_.size());
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                platform::SystemTime t = table_->TimeOf(table_->At(rows_[i].record));
                t.milliseconds = 0;
                keys[i] = static_cast<std::uint64_t>(platform::ToMilliseconds(t)) ^ (std::uint64_t{1} << 63);
            }
            return keys;
        }
    }
    return std::vector<std::uint64_t>(rows_.size(), 0);
}

void ViewRows::Sort(const SortState& state) {
    if (state.column < 0 || state.column >= kColumnCount || rows_.size() < 2) return;
    const std::vector<std::uint64_t> keys = SortKeys(state.column);
    // Each key beside its position, sorted as plain pairs: no look-up
    // through an index at every comparison. Equal keys keep their position,
    // whichever way the column is sorted (a descending key is complemented).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order(rows_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = {state.descending ? ~keys[i] : keys[i], i};
    std::sort(order.begin(), order.end());
    std::vector<Row> sorted(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = rows_[order[i].second];
    rows_.swap(sorted);
}

Statistics::Statistics(StatsTexts texts) : texts_(std::move(texts)) {}

std::size_t Statistics::Load(const std::string& logPath) { return table_.Load(logPath); }

void Statistics::Clear() { table_.Clear(); }

ViewRows Statistics::Refresh(const RefreshInputs& in, const SortState& sort) {
    const std::vector<FilterField>& fields = FilterFieldsOf(in.view);
    if (in.filterItem >= 0 && in.filterItem < static_cast<int>(fields.size())) filterField_ = fields[in.filterItem];

    ViewRows out;
    out.view_ = in.view;
    out.table_ = &table_;
    out.texts_ = &texts_;
    const auto keys = ColumnKeys(in.view);
    for (int c = 0; c < kColumnCount; ++c) out.captions_[c] = texts_.Get(keys[c]);

    Filter filter(table_, texts_, filterField_, in.filterText);
    const std::uint64_t from = DayKey(in.fromDay);
    const std::uint64_t to = DayKey(in.toDay);
    auto shown = [&](const RecordTable::Record& r) {
        const std::uint64_t day = DayKey(table_.TimeOf(r));
        return from <= day && day <= to && filter.Passes(r);
    };
    const std::size_t n = table_.Size();

    // The day buckets are filled in the same pass that picks the rows.
    out.firstDay_ = platform::LocalDayOf(in.fromDay);
    const auto lastDay = platform::LocalDayOf(in.toDay);
    if (lastDay >= out.firstDay_) out.dayCounts_.assign((lastDay - out.firstDay_).count() + 1, 0);
    auto countDay = [&](const RecordTable::Record& r) {
        const auto offset = (platform::LocalDayOf(table_.TimeOf(r)) - out.firstDay_).count();
        if (offset >= 0 && offset < static_cast<std::int64_t>(out.dayCounts_.size())) ++out.dayCounts_[offset];
    };

    if (IsSummary(in.view)) {
        // One pass from the newest record: the first record met of a key is
        // its newest, and by the end every record of the key is counted. A
        // key has a row when its newest record is in the period and passes
        // the filter; the row counts every record of the key.
        auto qualifies = [&](const RecordTable::Record& r) {
            switch (in.view) {
                case View::kHosts:
                // A failed login counts like an admitted or a blocked one:
                // the owner sees who tried, and how often.
                case View::kLogins: return r.kind == records::kKindLogin || r.kind == records::kKindLoginFailed;
                case View::kShares: return r.kind == records::kKindListDirectory && table_.IsShareTopLevel(r.path);
                case View::kFiles: return r.kind >= records::kKindDeleteFile && r.kind <= records::kKindStoreFile;
                default: return false;
            }
        };
        auto keyClass = [&](const RecordTable::Record& r) {
            return table_.ClassOf(in.view == View::kHosts ? r.host : in.view == View::kLogins ? r.user : r.path);
        };
        std::vector<std::uint32_t> count(table_.ClassCount(), 0);
        std::vector<std::uint32_t> newest;
        for (std::size_t i = n; i-- > 0;) {
            const RecordTable::Record& r = table_.At(i);
            if (!qualifies(r)) continue;
            if (count[keyClass(r)]++ == 0) newest.push_back(static_cast<std::uint32_t>(i));
            if (shown(r)) countDay(r);
        }
        for (const std::uint32_t i : newest) {
            const RecordTable::Record& r = table_.At(i);
            if (shown(r)) out.rows_.push_back({i, count[keyClass(r)]});
        }
    } else {
        // An empty selection (an empty log offers no host or share) selects
        // nothing rather than every record with an empty host or share.
        const std::string& selected = in.view == View::kHostDetails ? in.selectedHost : in.selectedShare;
        const std::optional<Id> wanted = selected.empty() ? std::nullopt : table_.FindClass(selected);
        if (wanted) {
            for (std::size_t i = n; i-- > 0;) {
                const RecordTable::Record& r = table_.At(i);
                const Id key = in.view == View::kHostDetails ? r.host : table_.TopFolderOf(r.path);
                if (table_.ClassOf(key) != *wanted || !shown(r)) continue;
                out.rows_.push_back({static_cast<std::uint32_t>(i), 0});
                countDay(r);
            }
        }
    }
    out.Sort(sort);
    return out;
}

}  // namespace corvane::stats
