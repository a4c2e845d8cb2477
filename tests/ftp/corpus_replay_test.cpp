// Replays the seed corpora of the engine's fuzz targets (tests/data/ftp/),
// so a parser that breaks a property on any seed, or a finding kept as a
// seed, fails here as well as under the fuzzer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_checks.h"
#include "support/file_bytes.h"

namespace corvane::ftp::testing {
namespace {

namespace fs = std::filesystem;

struct Corpus {
    const char* folder;
    std::function<void(const std::uint8_t*, std::size_t)> check;
};

TEST(EngineCorpora, EverySeedKeepsItsParsersProperties) {
    const Corpus corpora[] = {
        {"control_line", fuzz::CheckControlLines},
        {"port_argument", fuzz::CheckPortArgument},
        {"path_mapping", fuzz::CheckPathMapping},
    };
    const fs::path data = fs::path(CORVANE_FTP_TEST_DIR) / ".." / "data" / "ftp";
    for (const Corpus& corpus : corpora) {
        std::vector<fs::path> seeds;
        for (const auto& entry : fs::directory_iterator(data / corpus.folder)) seeds.push_back(entry.path());
        std::sort(seeds.begin(), seeds.end());
        EXPECT_FALSE(seeds.empty()) << corpus.folder;
        for (const fs::path& seed : seeds) {
            SCOPED_TRACE(seed.string());
            const std::string bytes = corvane::testing::ReadFile(seed);
            corpus.check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
    }
}

// The checks themselves must see a broken property: a mapping that left the
// share would abort the replay.
TEST(EngineCorpora, BrokenPropertyAbortsAndEscapesMapToNothing) {
    const std::string escape = std::string("/Share/a") + '\0' + "../../../etc";
    fuzz::CheckPathMapping(reinterpret_cast<const std::uint8_t*>(escape.data()), escape.size());
    EXPECT_DEATH(fuzz::Require(false, "test"), "property broken: test");
}

}  // namespace
}  // namespace corvane::ftp::testing
