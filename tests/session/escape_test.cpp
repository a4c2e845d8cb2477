// Attempts to reach files outside a share: ".." in absolute paths, paths
// glued behind a share, symbolic links pointing out of the share, and links
// that would let an upload create a file outside. The fixture checks after
// every test that nothing outside the shares changed; these tests also check
// that nothing outside was read, listed or created.

#include "session_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace corvane::session::testing {
namespace {

using Escape = SessionTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Escape, DotDotAndLinksOutOfAShareReadNothing) {
    const char* const paths[] = {
        "/Pub/../outside/secret.txt",
        "/Pub/..",
        "/Pub/sub/../../outside/secret.txt",
        "/Pub//../outside/secret.txt",
        "/Pub/escape/secret.txt",
        "/Pub/leak.txt",
        "/Ghost/../outside/secret.txt",
        "/Pub\\..\\outside\\secret.txt",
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
    // ".." never climbs above "/": "/Pub/.." is the top, where the shares
    // are listed; every other path names nothing there is.
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        EXPECT_EQ(results[1 + 3 * i].substr(0, 3), "550") << paths[i];
        EXPECT_EQ(results[2 + 3 * i].substr(0, 3), "550") << paths[i];
        if (std::string(paths[i]) == "/Pub/..") {
            EXPECT_EQ(results[3 + 3 * i], "Pub");
        } else {
            EXPECT_EQ(results[3 + 3 * i], "550 No such file or folder.") << paths[i];
        }
    }
    const std::size_t tail = 1 + 3 * std::size(paths);
    EXPECT_EQ(results[tail], "550 No such file or folder.");
    EXPECT_EQ(results[tail + 1], "550 No such file or folder.");
    EXPECT_EQ(results[tail + 2], "550 Directory not exists!");
    EXPECT_EQ(results[tail + 3], "250 CWD Command successful.");
    EXPECT_EQ(results[tail + 4], "257 \"/\" is working directory.");
    EXPECT_TRUE(LogOfKind(records::kKindRetrieveFile).empty());
    const auto lists = LogOfKind(records::kKindListDirectory);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].path, "/");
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
    const auto results =
        Ftp("login alice Secret\n"
            "put /Up/out/new.txt EVIL\n"            // 1 into a linked folder outside
            "put /Up/dangling EVIL\n"               // 2 a dangling link aimed outside
            "put /Up/outfile EVIL\n"                // 3 a link to an outside file
            "append /Up/outfile EVIL\n"             // 4
            "put /Up/../outside/new.txt EVIL\n"     // 5
            "raw MKD /Up/out/made\n"                // 6
            "raw MKD /Up/../outside/made\n"         // 7
            "raw RMD /Up/out\n"                     // 8 the link to the outside folder
            "raw DELE /Up/out/secret.txt\n"         // 9
            "raw DELE /Up/outfile\n"                // 10
            "raw DELE /Up/../outside/secret.txt\n"  // 11
            "raw RNFR /Up/outfile\n"                // 12
            "raw RNTO /Up/stolen.txt\n"             // 13
            "raw RNFR /Up/old.txt\n"                // 14
            "raw RNTO /Up/out/old.txt\n"            // 15 into the outside folder
            "raw RNFR /Up/old.txt\n"                // 16
            "raw RNTO /Up/../outside/old.txt\n"     // 17
            "raw RNFR /Up\n"                        // 18 the share's own folder
            "raw RNTO /Other/up\n"                  // 19
            "raw CWD /Up/out\n");                   // 20
    ASSERT_EQ(results.size(), 21u);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(results[i].substr(0, 3), "550") << i << results[i];
    for (int i : {13, 15, 17, 19}) EXPECT_EQ(results[i], "550 Permission denided!") << i;
    EXPECT_EQ(results[20], "550 Directory not exists!");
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

// One client swaps a real folder "x" (holding "y") with a folder "evil"
// whose "y" leads outside the share, a local thread swaps them too, and two
// clients keep changing entries below "/Up/x/y/". The fixture's check of the
// outside folder at the end proves nothing there changed.
TEST_F(Escape, SwappedFolderCannotLeadOutside) {
    fs::create_directories(root_ / "up/x/y");
    fs::create_directories(root_ / "up/evil");
    fs::create_directory_symlink(root_ / "outside", root_ / "up/evil/y");
    std::atomic<bool> stop{false};
    std::thread local([&] {
        const std::string x = (root_ / "up/x").string();
        const std::string evil = (root_ / "up/evil").string();
        while (!stop.load()) {
            renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
            std::this_thread::yield();
        }
    });
    const std::string script = (fs::path(CORVANE_SESSION_TEST_DIR) / "race_client.py").string();
    const std::string port = std::to_string(port_);
    std::vector<std::string> counts(3);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        clients.emplace_back(
            [&, i] { counts[i] = RunCommand("python3 " + script + " " + port + (i == 0 ? " swap" : " work") + " 3"); });
    }
    for (auto& client : clients) client.join();
    stop = true;
    local.join();
    for (const auto& count : counts) EXPECT_GT(std::atoi(count.c_str()), 0) << "a client did not run";
    EXPECT_FALSE(fs::exists(root_ / "up/taken.txt"));
}

// A name that is a link leading outside is answered exactly like a name that
// does not exist, by every command, so hidden names cannot be probed.
TEST_F(Escape, LinkOutsideAnswersLikeAMissingName) {
    const char* const commands[] = {"DELE %", "RMD %", "SIZE %", "CWD %", "MKD %/made", "RMD %/made", "DELE %/x"};
    std::string steps = "login alice Secret\n";
    for (const char* command : commands) {
        for (const char* name : {"/Up/outfile", "/Up/out", "/Up/missing"}) {
            std::string line = command;
            line.replace(line.find('%'), 1, name);
            steps += "raw " + line + "\n";
        }
    }
    steps += "get /Up/outfile\nget /Up/missing\nappend /Up/outfile x\nappend /Up/missing x\n";
    // MKD of a missing name succeeds, so a name held by a hidden link gets
    // a plain refusal instead; only what the client can see exists.
    steps += "raw MKD /Up/outfile\nraw MKD /Up/out\nraw MKD /Up/dangling\nraw MKD /Up/old.txt\n";
    const auto results = Ftp(steps);
    ASSERT_EQ(results.size(), 1 + 3 * std::size(commands) + 8);
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        const std::string& missing = results[3 + 3 * i];
        EXPECT_EQ(missing.substr(0, 1), "5") << commands[i];
        EXPECT_EQ(results[1 + 3 * i], missing) << commands[i] << " on a link to an outside file";
        EXPECT_EQ(results[2 + 3 * i], missing) << commands[i] << " on a link to an outside folder";
    }
    const std::size_t tail = 1 + 3 * std::size(commands);
    EXPECT_EQ(results[tail], "550 Cannot open file /Up/outfile");
    EXPECT_EQ(results[tail + 1], "550 Cannot open file /Up/missing");
    EXPECT_EQ(results[tail + 2], "550 Cannot open file /Up/outfile");
    EXPECT_EQ(results[tail + 3], "550 Cannot open file /Up/missing");
    for (std::size_t i = tail + 4; i < tail + 7; ++i) EXPECT_EQ(results[i], "550 Permission denied.") << i;
    EXPECT_EQ(results[tail + 7], "550 Already exists.");
}

TEST_F(Escape, ShareFolderCannotBeRemovedOrRenamed) {
    fs::remove_all(root_ / "other");
    fs::create_directory(root_ / "other");
    const auto results =
        Ftp("login alice Secret\nraw RMD /Other\nraw RMD /Other/\nraw RNFR /Other\n"
            "raw RNTO /Up/moved\nraw DELE /Other\nraw MKD /Other\n");
    ASSERT_EQ(results.size(), 7u);
    for (int i : {1, 2, 4, 5, 6}) EXPECT_EQ(results[i].substr(0, 3), "550") << i << results[i];
    EXPECT_TRUE(fs::is_directory(root_ / "other"));
    EXPECT_FALSE(fs::exists(root_ / "up/moved"));
}

// Refusals name the client's own path, never where the share lies on disk.
TEST_F(Escape, RepliesNeverShowALocalPath) {
    const auto results =
        Ftp("login alice Secret\nget /Up/none.txt\nget /Up\nget /Up/out\n"
            "append /Up/none.txt x\nraw SIZE /Up/none\nraw RMD /Up/none\nraw DELE /Up/none\n");
    ASSERT_EQ(results.size(), 8u);
    for (const std::string& reply : results) {
        EXPECT_FALSE(Contains(reply, root_.string())) << reply;
    }
}

}  // namespace
}  // namespace corvane::session::testing
