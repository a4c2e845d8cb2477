// Attempts to reach files outside a share: ".." in absolute paths, paths
// glued behind a share, symbolic links pointing out of the share, and links
// that would let an upload create a file outside. The fixture checks after
// every test that nothing outside the shares changed; these tests also check
// that nothing outside was read, listed or created.

#include "session_fixture.h"

namespace corvane::session::testing {
namespace {

using Escape = SessionTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Escape, DotDotAndLinksOutOfAShareReadNothing) {
    const char* const paths[] = {
        "/Pub/../outside/secret.txt", "/Pub/..", "/Pub/sub/../../outside/secret.txt", "/Pub//../outside/secret.txt",
        "/Pub/escape/secret.txt",      "/Pub/leak.txt", "/Ghost/../outside/secret.txt", "/Pub\\..\\outside\\secret.txt",
    };
    std::string steps = "login anonymous x\n";
    for (const char* path : paths) {
        steps += std::string("get ") + path + "\n";
        steps += std::string("raw SIZE ") + path + "\n";
        steps += std::string("nlst ") + path + "\n";
    }
    steps += "nlst /Pub/escape\nlist /Pub/escape/\nraw CWD /Pub/escape\nraw CWD /Pub/../../\nraw PWD\n";
    const auto results = Ftp(steps);
    ASSERT_EQ(results.size(), 1 + 3 * std::size(paths) + 5);
    for (std::size_t i = 1; i < results.size(); ++i) {
        EXPECT_FALSE(Contains(results[i], "TOPSECRET")) << i << ": " << results[i];
        EXPECT_FALSE(Contains(results[i], "secret.txt") && results[i].substr(0, 1) != "5") << results[i];
    }
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        EXPECT_EQ(results[1 + 3 * i].substr(0, 3), "550") << paths[i];
        EXPECT_EQ(results[2 + 3 * i].substr(0, 3), "550") << paths[i];
        EXPECT_EQ(results[3 + 3 * i], "") << paths[i];  // an empty listing
    }
    const std::size_t tail = 1 + 3 * std::size(paths);
    EXPECT_EQ(results[tail], "");
    EXPECT_EQ(results[tail + 1], "");
    EXPECT_EQ(results[tail + 2], "501 Directory not exists!");
    EXPECT_EQ(results[tail + 3], "501 Directory not exists!");
    EXPECT_EQ(results[tail + 4], "257 \"/\" is working directory.");
    EXPECT_TRUE(LogOfKind(records::kKindRetrieveFile).empty());
    EXPECT_TRUE(LogOfKind(records::kKindListDirectory).empty());
}

TEST_F(Escape, CurlAndLftpCannotFetchThroughLinks) {
    EXPECT_FALSE(Contains(Curl(Url("anonymous", "x", "/Pub/leak.txt")), "TOPSECRET"));
    EXPECT_FALSE(Contains(Curl(Url("anonymous", "x", "/Pub/escape/secret.txt")), "TOPSECRET"));
    EXPECT_FALSE(Contains(Curl(Url("alice", "Secret", "/Up/outfile")), "TOPSECRET"));
    Lftp("alice", "Secret", "mirror /Up " + (root_ / "mirror").string());
    EXPECT_TRUE(fs::exists(root_ / "mirror/old.txt"));
    EXPECT_FALSE(fs::exists(root_ / "mirror/out"));
    EXPECT_FALSE(fs::exists(root_ / "mirror/outfile"));
}

TEST_F(Escape, ChangesThroughLinksOrDotDotTouchNothingOutside) {
    const auto results = Ftp(
        "login alice Secret\n"
        "put /Up/out/new.txt EVIL\n"         // 1 into a linked folder outside
        "put /Up/dangling EVIL\n"            // 2 a dangling link aimed outside
        "put /Up/outfile EVIL\n"             // 3 a link to an outside file
        "append /Up/outfile EVIL\n"          // 4
        "put /Up/../outside/new.txt EVIL\n"  // 5
        "raw MKD /Up/out/made\n"             // 6
        "raw MKD /Up/../outside/made\n"      // 7
        "raw RMD /Up/out\n"                  // 8 the link to the outside folder
        "raw DELE /Up/out/secret.txt\n"      // 9
        "raw DELE /Up/outfile\n"             // 10
        "raw DELE /Up/../outside/secret.txt\n"  // 11
        "raw RNFR /Up/outfile\n"             // 12
        "raw RNTO /Up/stolen.txt\n"          // 13
        "raw RNFR /Up/old.txt\n"             // 14
        "raw RNTO /Up/out/old.txt\n"         // 15 into the outside folder
        "raw RNFR /Up/old.txt\n"             // 16
        "raw RNTO /Up/../outside/old.txt\n"  // 17
        "raw RNFR /Up\n"                     // 18 the share's own folder
        "raw RNTO /Other/up\n"               // 19
        "raw CWD /Up/out\n");                // 20
    ASSERT_EQ(results.size(), 21u);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(results[i].substr(0, 3), "550") << i << results[i];
    for (int i : {13, 15, 17, 19}) EXPECT_EQ(results[i], "550 Permission denided!") << i;
    EXPECT_EQ(results[20], "501 Directory not exists!");
    EXPECT_FALSE(fs::exists(root_ / "outside/new.txt"));
    EXPECT_FALSE(fs::exists(root_ / "outside/made"));
    EXPECT_FALSE(fs::exists(root_ / "outside/old.txt"));
    EXPECT_FALSE(fs::exists(root_ / "up/stolen.txt"));
    EXPECT_EQ(ReadFile(root_ / "up/old.txt"), "old");
    EXPECT_TRUE(fs::is_symlink(root_ / "up/out"));
    EXPECT_TRUE(fs::is_symlink(root_ / "up/outfile"));
    EXPECT_TRUE(fs::is_directory(root_ / "up"));
    for (std::int32_t kind : {records::kKindStoreFile, records::kKindMakeDirectory, records::kKindRemoveDirectory,
                              records::kKindDeleteFile, records::kKindRenameFile}) {
        EXPECT_TRUE(LogOfKind(kind).empty()) << kind;
    }
}

TEST_F(Escape, PipesNeverHangTheSession) {
    ASSERT_EQ(mkfifo((root_ / "up/pipe").c_str(), 0644), 0);
    const auto results = Ftp("login alice Secret\nget /Up/pipe\nput /Up/pipe x\nraw NOOP\n");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1].substr(0, 3), "550");
    EXPECT_EQ(results[2].substr(0, 3), "550");
    EXPECT_EQ(results[3].substr(0, 3), "200");
}

}  // namespace
}  // namespace corvane::session::testing
