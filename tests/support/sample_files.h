#pragma once
// The sample files of the stored formats under tests/data (made by
// tests/data/make_samples.py), for the table-driven reader tests. The folder
// comes from the CORVANE_TEST_DATA compile definition, so the tests do not
// depend on their working directory.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvane::testing {

// tests/data/<format>, for example SampleFolder("log").
inline std::string SampleFolder(const std::string& format) { return std::string(CORVANE_TEST_DATA) + "/" + format; }

// The names of the files in SampleFolder(format), sorted.
inline std::vector<std::string> SampleNames(const std::string& format) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SampleFolder(format), ec))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names of a table's rows, sorted: a test compares them with
// SampleNames so that every sample has a row and every row a sample.
template <typename Row>
std::vector<std::string> RowNames(const std::vector<Row>& rows) {
    std::set<std::string> names;
    for (const Row& row : rows) names.insert(row.file);
    return {names.begin(), names.end()};
}

}  // namespace corvane::testing
