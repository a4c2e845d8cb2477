#pragma once
// A plain, slow statistics engine written straight from the rules of the
// views, kept only to check the real engine against: for every record
// shown in a summary view it looks at every newer record (is it the newest
// of its key?) and every older one (how many are there?), and it sorts
// rows by comparing the texts the rows show. Quadratic, but obviously so.
//
// It differs from the rules as first written in the two ways the engine
// does on purpose: host columns put texts that are not addresses first, by
// text; an empty selected host or share selects nothing.

#include <array>
#include <string>
#include <vector>

#include "platform/local_time.h"
#include "records/access_log.h"
#include "stats/stats_texts.h"

namespace corvane::stats::reference {

using Cells = std::array<std::string, 4>;

struct Inputs {
    int view = 0;
    platform::SystemTime from;
    platform::SystemTime to;
    std::string filterText;
    int filterItem = 0;
    std::string selectedHost;
    std::string selectedShare;
};

struct Result {
    Cells captions;
    std::vector<Cells> rows;
    std::string recordCount;
};

class ReferenceStatistics {
public:
    explicit ReferenceStatistics(StatsTexts texts) : texts_(std::move(texts)) {}

    // Reads the log one record at a time; a missing log leaves it empty.
    void Load(const std::string& logPath);
    const std::vector<records::AccessRecord>& Table() const { return table_; }

    // Builds the rows of a view in table order (newest first), unsorted.
    Result Build(const Inputs& inputs);
    // Sorts built rows the way the list's column sort does.
    void Sort(Result& result, int column, bool descending) const;

private:
    StatsTexts texts_;
    std::vector<records::AccessRecord> table_;
    int filterField_ = 0;  // 0 host, 1 path, 2 user, 3 share, 4 action
};

}  // namespace corvane::stats::reference
