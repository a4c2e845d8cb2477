#pragma once
// Every record of an access log, in file order, for tests that check what
// an action recorded. The test must link the records library.

#include <string>
#include <vector>

#include "records/access_log.h"

namespace corvane::testing {

inline std::vector<records::AccessRecord> ReadAccessLog(const std::string& path) {
    std::vector<records::AccessRecord> all;
    records::AccessLogFile f = records::OpenAccessLogForReading(path);
    records::AccessRecord r;
    while (f && records::ReadAccessRecord(f, r)) all.push_back(r);
    records::CloseAccessLog(f);
    return all;
}

}  // namespace corvane::testing
