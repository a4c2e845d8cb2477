#pragma once
// The six views of the access log and what a refresh builds for them: the
// rows, their column captions, and the record-count line. A refresh reads
// the view, the period, the filter and the selected host or share; it never
// touches the log itself.
//
// Not synchronised: a Statistics object and the rows it returns belong to
// one thread (the statistics window's, or the report's).

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/local_time.h"
#include "stats/record_table.h"
#include "stats/stats_texts.h"

namespace corvane::stats {

enum class View { kHosts = 0, kShares = 1, kFiles = 2, kLogins = 3, kHostDetails = 4, kShareDetails = 5 };
inline constexpr int kViewCount = 6;
inline constexpr int kColumnCount = 4;

// The record fields a filter text can be looked for in. kShare is the top
// folder of the path; kAction is the name of the kind in the current language.
enum class FilterField { kHost, kPath, kUser, kShare, kAction };

// How a column's rows are ordered when it is the sort column.
enum class ColumnKind {
    kText,   // letters a-z folded to upper case, nothing else
    kCount,  // as numbers
    kTime,   // chronologically, to the second
    kHost,   // as IPv4 addresses; other texts first, by text
};

// The filter fields a view offers, in the order of its filter list.
const std::vector<FilterField>& FilterFieldsOf(View view);
// The language key naming each item of that list ("msgHost", ...).
std::vector<std::string> FilterItemKeys(View view);
// The language keys of the four column captions.
std::array<const char*, kColumnCount> ColumnKeys(View view);
std::array<ColumnKind, kColumnCount> ColumnKinds(View view);

// What a refresh reads from its window (or the report's command line).
struct RefreshInputs {
    View view = View::kHosts;
    platform::SystemTime fromDay;  // only year, month and day count
    platform::SystemTime toDay;    // the whole of this day is included
    std::string filterText;        // empty: no filter; case is ignored
    int filterItem = 0;            // index into FilterFieldsOf(view)
    std::string selectedHost;      // Host details view
    std::string selectedShare;     // Share details view
};

// The order of rows: by which column and which way. One SortState lives for
// the whole run of the program and is shared by its statistics windows.
struct SortState {
    int column = 0;
    bool descending = false;
};

// A click on a column header: the sort column flips its direction; another
// column becomes the sort column, ascending.
void ClickColumn(SortState& state, int column);
// The header picture of a column: 0 none, 1 ascending arrow, 2 descending.
int ColumnImage(const SortState& state, int column);

// The rows of one refresh. Cells are made on demand from the table and
// texts that built them, so the rows stay valid only while their Statistics
// object lives and has not loaded or cleared its table since.
class ViewRows {
public:
    struct Row {
        std::uint32_t record;  // index into the table
        std::uint32_t count;   // summary views: records of the key in the whole table
    };

    View ShownView() const { return view_; }
    const std::array<std::string, kColumnCount>& Captions() const { return captions_; }
    std::size_t Size() const { return rows_.size(); }
    const Row& At(std::size_t row) const { return rows_[row]; }
    std::string Cell(std::size_t row, int column) const;
    std::array<std::string, kColumnCount> Cells(std::size_t row) const;
    // "Record count: N" in the current language.
    std::string RecordCountText() const;

    // Activity per day over the refresh's period: element d counts the
    // records of day FirstDay() + d that qualify for the view, lie in the
    // period and pass the filter (in the detail views, those of the selected
    // host or share). Every qualifying record counts, not one per key. Empty
    // when the period ends before it begins.
    const std::vector<std::uint32_t>& DayCounts() const { return dayCounts_; }
    std::chrono::local_days FirstDay() const { return firstDay_; }

    // Orders the rows by the sort state; rows the sort column holds equal
    // keep their order (newest record first).
    void Sort(const SortState& state);

private:
    friend class Statistics;
    // A number per row whose order is the column's order.
    std::vector<std::uint64_t> SortKeys(int column) const;
    std::vector<std::uint64_t> TextRanks(int column) const;
    std::vector<std::uint64_t> HostKeys(int column) const;

    View view_ = View::kHosts;
    std::array<std::string, kColumnCount> captions_;
    std::vector<Row> rows_;
    std::vector<std::uint32_t> dayCounts_;
    std::chrono::local_days firstDay_{};
    const RecordTable* table_ = nullptr;
    const StatsTexts* texts_ = nullptr;
};

// For every text of the table, its rank in the order of the text columns
// (a-z folded, then byte order; equal texts share a rank). Reads the table
// only, so it may run on another thread while the owner reads the table too;
// the owner then hands the result to RecordTable::SetTextRanks.
std::vector<std::uint32_t> RankTexts(const RecordTable& table);

// One consumer of the access log (a statistics window, a report): its own
// record table and the filter field it last used.
class Statistics {
public:
    explicit Statistics(StatsTexts texts = StatsTexts());

    // Loads the log at `logPath` into this consumer's table, replacing what it
    // held. Returns the number of records.
    std::size_t Load(const std::string& logPath);
    // Empties this consumer's table; other consumers keep theirs.
    void Clear();

    RecordTable& Table() { return table_; }
    const RecordTable& Table() const { return table_; }
    const StatsTexts& Texts() const { return texts_; }
    // Replaces the language texts; rows made before name things in the new
    // language from then on.
    void SetTexts(StatsTexts texts) { texts_ = std::move(texts); }

    // Builds the rows of a view and sorts them. A filter item the view does
    // not offer leaves the filter field of the previous refresh in force.
    ViewRows Refresh(const RefreshInputs& inputs, const SortState& sort);

    // The field the last refresh filtered on.
    FilterField CurrentFilterField() const { return filterField_; }

private:
    StatsTexts texts_;
    RecordTable table_;
    FilterField filterField_ = FilterField::kHost;
};

}  // namespace corvane::stats
