// File operations through real clients: downloads, uploads, resume, append,
// unique names, delete, rename and move, folders, the rights of read-only
// shares, and the access record of each action carried out.

#include "session_fixture.h"

#include "support/scoped_env.h"

namespace corvane::session::testing {
namespace {

using Files = SessionTest;

// The first three characters of a reply, its FTP status code.
std::string Code(const std::string& reply) { return reply.substr(0, 3); }

TEST_F(Files, DownloadsWithCurlAndResume) {
    // showFileBalloon set to 1 makes each download raise a balloon, which the test UI records for
    // the checks below.
    ChangeSettings([](config::Settings& s) { s.showFileBalloon = 1; });
    WriteFile(root_ / "pub/long.txt", "0123456789");
    EXPECT_EQ(Curl(Url("anonymous", "x", "/Pub/a.txt")), "hello");
    EXPECT_EQ(Curl(Url("anonymous", "x", "/Pub/inner/b.txt")), "bee");
    // Ghost is an invisible share, yet a download by its exact path still works.
    EXPECT_EQ(Curl(Url("anonymous", "x", "/Ghost/g.txt")), "ghost");
    // The range "-r 4-" makes curl restart at byte 4, so "0123456789" comes back as "456789".
    EXPECT_EQ(Curl("-r 4- " + Url("anonymous", "x", "/Pub/long.txt")), "456789");
    // "get /Pub/long.txt 7" restarts at offset 7 and gets "789"; the missing file and the disabled
    // share Off both give 550, and the closing NOOP shows the session survives both refusals.
    const auto results = Ftp("login anonymous x\nget /Pub/long.txt 7\nget /Pub/none.txt\nget /Off/o.txt\nraw NOOP\n");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[1], "OK 789");
    EXPECT_EQ(results[2], "550 Cannot open file /Pub/none.txt");
    EXPECT_EQ(Code(results[3]), "550");
    EXPECT_EQ(Code(results[4]), "200");  // the session goes on

    const auto downloads = LogOfKind(records::kKindRetrieveFile);
    // Five records: four curl downloads plus the restarted get; the two refused gets leave none.
    // The record's path is the client's path and its detail the local file.
    ASSERT_EQ(downloads.size(), 5u);
    EXPECT_EQ(downloads[0].path, "/Pub/a.txt");
    EXPECT_EQ(downloads[0].detail, (root_ / "pub/a.txt").string());
    // The first entry of the last-connections snapshot carries /Pub/long.txt, the file of the
    // final successful download here.
    EXPECT_EQ(records::lastConnections.Snapshot().at(0).folder, "/Pub/long.txt");
    const auto balloons = ui_.Balloons();
    ASSERT_FALSE(balloons.empty());
    EXPECT_EQ(balloons[0].first, 1);
    // The first balloon belongs to the first download: kind 1 and a text naming the address, user
    // and client path.
    EXPECT_EQ(balloons[0].second, "Retrive file:\nIP - 127.0.0.1\nUsername - anonymous\nFile - /Pub/a.txt");
}

TEST_F(Files, UploadsReplaceResumeAndAppend) {
    const fs::path local = root_ / "up/new.txt";
    WriteFile(root_ / "in.txt", "uploaded");
    // The first upload creates new.txt; the second, shorter one replaces it whole, and --append
    // then adds to the end instead of replacing.
    Curl("-T " + (root_ / "in.txt").string() + " " + Url("alice", "Secret", "/Up/new.txt"));
    EXPECT_EQ(ReadFile(local), "uploaded");
    WriteFile(root_ / "in.txt", "again");
    Curl("-T " + (root_ / "in.txt").string() + " " + Url("alice", "Secret", "/Up/new.txt"));
    EXPECT_EQ(ReadFile(local), "again");  // replaced, no old tail
    Curl("--append -T " + (root_ / "in.txt").string() + " " + Url("alice", "Secret", "/Up/new.txt"));
    EXPECT_EQ(ReadFile(local), "againagain");

    // "put /Up/new.txt XYZ 5" resumes at offset 5 of "againagain": the first five bytes "again"
    // stay and "XYZ" follows with nothing after it. APPE to a missing file, STOR into the
    // read-only Pub and into a missing folder are all refused.
    const auto results =
        Ftp("login alice Secret\nput /Up/new.txt XYZ 5\nappend /Up/missing.txt data\n"
            "put /Pub/a.txt nope\nput /Up/sub/deeper.txt x\n");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(Code(results[1]), "226");
    EXPECT_EQ(ReadFile(local), "againXYZ");  // a resumed upload keeps what came before the offset
    EXPECT_EQ(results[2], "550 Cannot open file /Up/missing.txt");
    EXPECT_FALSE(fs::exists(root_ / "up/missing.txt"));
    EXPECT_EQ(Code(results[3]), "550");  // read-only share
    EXPECT_EQ(ReadFile(root_ / "pub/a.txt"), "hello");
    EXPECT_EQ(Code(results[4]), "550");  // no such folder

    const auto uploads = LogOfKind(records::kKindStoreFile);
    // Four store records: three curl uploads and the resumed put; the three refused uploads add
    // none.
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[0].path, "/Up/new.txt");
    EXPECT_EQ(uploads[0].detail, local.string());
}

// STOU always picks a fresh name in /Up; three runs must give three distinct files, each keeping
// its own data.
TEST_F(Files, UniqueNamesNeverReplace) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const auto results = Ftp("login alice Secret\nraw CWD /Up\nstou data" + std::to_string(i) + "\n");
        ASSERT_EQ(results.size(), 3u);
        // STOU answers "150 FILE: " followed by the name it chose, so the name starts at character
        // 10.
        ASSERT_EQ(results[2].substr(0, 10), "150 FILE: ") << results[2];
        names.push_back(results[2].substr(10));
    }
    // Pre-create every name the engine may pick next, so the next STOU must
    // find another.
    for (int n = 0; n < 192; ++n) {
        const fs::path p = root_ / ("up/Tmp" + std::to_string(n));
        // Names already taken by the three uploads above are not overwritten, so their contents
        // can still be checked afterwards.
        if (!fs::exists(p)) WriteFile(p, "keep");
    }
    // With Tmp0 to Tmp191 all taken, this STOU must land on yet another name, and every file
    // already there must keep its content.
    const auto results = Ftp("login alice Secret\nraw CWD /Up\nstou fresh\n");
    ASSERT_EQ(results.size(), 3u);
    const std::string name = results[2].substr(10);
    EXPECT_EQ(ReadFile(root_ / "up" / name), "fresh");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(root_ / "up" / names[i]), "data" + std::to_string(i));
    for (int n = 0; n < 192; ++n) {
        const fs::path p = root_ / ("up/Tmp" + std::to_string(n));
        // The names that STOU handed out earlier hold "data<i>" rather than "keep", so they are
        // skipped here.
        if (std::find(names.begin(), names.end(), "Tmp" + std::to_string(n)) == names.end()) {
            EXPECT_EQ(ReadFile(p), "keep") << p;
        }
    }
}

TEST_F(Files, DeleteRenameAndFoldersNeedFullAccess) {
    WriteFile(root_ / "up/x.txt", "x");
    fs::create_directory(root_ / "up/keepdir");
    // Trace: x.txt moves to made/y.txt, then across shares to /Other/z.txt, which leaves made
    // empty so RMD succeeds; RNTO onto the existing old.txt is refused; the second DELE of z.txt
    // finds nothing.
    const auto results =
        Ftp("login alice Secret\n"
            "raw CWD /Up\n"
            "raw MKD made\n"           // 2
            "raw MKD made\n"           // 3 exists
            "raw RNFR x.txt\n"         // 4
            "raw RNTO made/y.txt\n"    // 5 move into the new folder
            "raw RNFR made/y.txt\n"    // 6
            "raw RNTO /Other/z.txt\n"  // 7 move across shares
            "raw RNFR /Other/z.txt\n"  // 8
            "raw RNTO /Up/old.txt\n"   // 9 never replaces
            "raw RMD made\n"           // 10
            "raw DELE /Other/z.txt\n"  // 11
            "raw DELE /Other/z.txt\n"  // 12 already gone
            "raw DELE /Up/keepdir\n"   // 13 DELE of a folder
            "raw RNFR /Pub/a.txt\n"    // 14
            "raw RNTO /Up/a.txt\n"     // 15 the source share is read-only
            "raw DELE /Pub/a.txt\n"    // 16
            "raw MKD /Pub/newdir\n"    // 17
            "raw RMD /Pub/sub\n"       // 18
            "raw RMD /Up/none\n"       // 19
            "raw RNTO /Up/q.txt\n");   // 20 without RNFR
    // One reply for the login plus one for each of the twenty commands.
    ASSERT_EQ(results.size(), 21u);
    EXPECT_EQ(results[2], "257 \"/Up/made\" created.");
    EXPECT_EQ(results[3], "550 Already exists.");
    EXPECT_EQ(results[5], "250 Rename OK");
    EXPECT_EQ(results[7], "250 Rename OK");
    EXPECT_EQ(results[9], "550 Permission denided!");
    EXPECT_EQ(results[10], "250 Requested file action okay, completed.");
    EXPECT_EQ(results[11], "250 Requested file action okay, completed.");
    EXPECT_EQ(results[12], "550 No such file or folder.");
    EXPECT_EQ(results[13], "550 Is a folder.");
    // The read-only Pub refuses the rename source, DELE, MKD and RMD, and RNTO with no pending
    // RNFR gets a 503 sequence error.
    EXPECT_EQ(results[15], "550 Permission denided!");
    EXPECT_EQ(results[16], "550 Permission denied.");
    EXPECT_EQ(results[17], "550 Permission denied.");
    EXPECT_EQ(results[18], "550 Permission denied.");
    EXPECT_EQ(results[19], "550 No such file or folder.");
    EXPECT_EQ(Code(results[20]), "503");

    // On disk, x.txt was moved away and removed at the end, the refused actions changed nothing,
    // and DELE never removed the folder keepdir.
    EXPECT_FALSE(fs::exists(root_ / "up/x.txt"));
    EXPECT_FALSE(fs::exists(root_ / "up/made"));
    EXPECT_FALSE(fs::exists(root_ / "other/z.txt"));
    EXPECT_EQ(ReadFile(root_ / "up/old.txt"), "old");
    EXPECT_EQ(ReadFile(root_ / "pub/a.txt"), "hello");
    EXPECT_TRUE(fs::exists(root_ / "pub/sub/b.txt"));
    EXPECT_FALSE(fs::exists(root_ / "pub/newdir"));
    EXPECT_TRUE(fs::is_directory(root_ / "up/keepdir"));

    // One record per action carried out, none for the refusals.
    const auto made = LogOfKind(records::kKindMakeDirectory);
    // MKD ran twice, but only the one that created the folder is recorded.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].path, "/Up/made");
    EXPECT_EQ(made[0].detail, (root_ / "up/made").string());
    const auto renames = LogOfKind(records::kKindRenameFile);
    // Rename records keep the client source as the path and the client destination as the detail,
    // while make and delete records carry the local path as their detail.
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(renames[0].path, "/Up/x.txt");
    EXPECT_EQ(renames[0].detail, "/Up/made/y.txt");
    EXPECT_EQ(renames[1].detail, "/Other/z.txt");
    const auto removed = LogOfKind(records::kKindRemoveDirectory);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].path, "/Up/made");
    const auto deleted = LogOfKind(records::kKindDeleteFile);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].path, "/Other/z.txt");
    EXPECT_EQ(deleted[0].detail, (root_ / "other/z.txt").string());
}

// With deletion to the trash, DELE and RMD move the entry (a folder with its
// contents) into the user's trash, which remembers the local path it came
// from; the share's own folder still stays.
TEST_F(Files, DeletionsToTheTrashCanBeRestored) {
    // XDG_DATA_HOME points at root_/home, so the trash is root_/home/Trash, laid out as the
    // freedesktop trash with files/ and info/ folders.
    corvane::testing::ScopedEnv env;
    env.Set("XDG_DATA_HOME", (root_ / "home").c_str());
    ChangeSettings([](config::Settings& s) { s.deleteToTrash = 1; });
    fs::create_directories(root_ / "up/dir/inner");
    WriteFile(root_ / "up/dir/inner/f.txt", "f");
    // RMD of the non-empty dir succeeds because the whole tree goes to the trash; RMD of the
    // share's own folder Other is still refused.
    const auto results = Ftp("login alice Secret\nraw DELE /Up/old.txt\nraw RMD /Up/dir\nraw RMD /Other\n");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1], "250 Requested file action okay, completed.");
    EXPECT_EQ(results[2], "250 Requested file action okay, completed.");
    EXPECT_EQ(results[3], "550 Permission denied.");
    const fs::path trash = root_ / "home/Trash";
    EXPECT_EQ(ReadFile(trash / "files/old.txt"), "old");
    EXPECT_EQ(ReadFile(trash / "files/dir/inner/f.txt"), "f");
    EXPECT_FALSE(fs::exists(root_ / "up/old.txt"));
    EXPECT_FALSE(fs::exists(root_ / "up/dir"));
    EXPECT_TRUE(fs::is_directory(root_ / "other"));
    const std::string info = ReadFile(trash / "info/old.txt.trashinfo");
    // Only the text before DeletionDate is compared, since the date changes from run to run; Path
    // is the local absolute path of the deleted file.
    EXPECT_EQ(info.substr(0, info.find("DeletionDate=")),
              "[Trash Info]\nPath=" + (root_ / "up/old.txt").string() + "\n");
    // A deletion into the trash is still logged once, as an ordinary DELE or RMD would be.
    EXPECT_EQ(LogOfKind(records::kKindDeleteFile).size(), 1u);
    EXPECT_EQ(LogOfKind(records::kKindRemoveDirectory).size(), 1u);
}

TEST_F(Files, ListingOptionInANameNeverRedirectsTheAction) {
    WriteFile(root_ / "up/keep", "keep");
    WriteFile(root_ / "up/keep-la", "gone");
    // "keep-la" ends in what a listing command could take as options; DELE must remove exactly
    // that file and leave "keep" readable.
    const auto results = Ftp("login alice Secret\nraw DELE /Up/keep-la\nget /Up/keep\n");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(Code(results[1]), "250");
    EXPECT_FALSE(fs::exists(root_ / "up/keep-la"));
    EXPECT_EQ(ReadFile(root_ / "up/keep"), "keep");
}

TEST_F(Files, LftpMirrorsAndManagesFolders) {
    int exitCode = -1;
    // A single lftp run creates a folder, uploads into it, renames the file there and mirrors
    // /Pub/sub locally; exit code 0 means every one of these commands succeeded.
    Lftp("alice", "Secret",
         "mkdir /Up/tree; put -O /Up/tree " + (root_ / "pub/a.txt").string() +
             "; mv /Up/tree/a.txt /Up/tree/c.txt; mirror /Pub/sub " + (root_ / "mirror").string(),
         &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadFile(root_ / "up/tree/c.txt"), "hello");
    EXPECT_EQ(ReadFile(root_ / "mirror/b.txt"), "bee");
    // Removing the file and then its now-empty folder leaves no trace of the tree.
    Lftp("alice", "Secret", "rm /Up/tree/c.txt; rmdir /Up/tree", &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(fs::exists(root_ / "up/tree"));
}

TEST_F(Files, ConcurrentUploadsToOneFileConflict) {
    // While one client uploads (held open by a slow sender), a second upload
    // of the same file fails instead of mixing the two.
    const std::string first =
        "python3 -c \"import ftplib,socket,time\n"
        "f=ftplib.FTP();f.connect('127.0.0.1'," +
        std::to_string(port_) +
        ",timeout=15)\n"
        "f.login('alice','Secret');f.voidcmd('TYPE I')\n"
        "c=f.transfercmd('STOR /Up/busy.txt');c.sendall(b'first');\n"
        "open('" +
        (root_ / "started").string() +
        "','w').close()\n"
        "time.sleep(1.5);c.close();print(f.voidresp())\"";
    std::string firstResult;
    // The first upload runs on its own thread, since the helper script blocks for about 1.5 s
    // while it holds the data connection open.
    std::thread slow([&] { firstResult = RunCommand(first); });
    // The script creates "started" only after its data is sent, so the second session below runs
    // while the first STOR is still in progress.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(root_ / "started"); }));
    const auto results = Ftp("login alice Secret\nput /Up/busy.txt second\nget /Up/busy.txt\n");
    slow.join();
    ASSERT_EQ(results.size(), 3u);
    // During the upload the file is refused both for a second STOR and for a download.
    EXPECT_EQ(results[1], "550 Cannot create file /Up/busy.txt");
    EXPECT_EQ(results[2], "550 Cannot open file /Up/busy.txt");
    // The first upload still completes with 226, and the file holds its data alone, with nothing
    // mixed in from the refused one.
    EXPECT_EQ(firstResult.substr(0, 3), "226");
    EXPECT_EQ(ReadFile(root_ / "up/busy.txt"), "first");
}

// ALLO of more than the disk has is refused before a byte is written, and a
// restart beyond the end of the file would leave a hole: both leave the
// files as they were.
TEST_F(Files, UploadsCannotAskForMoreThanTheDiskOrLeaveHoles) {
    const auto results =
        Ftp("login alice Secret\nraw ALLO 100000000000000000\nput /Up/huge.bin x\n"
            "raw ALLO 0\nput /Up/old.txt x 1000000000000\nraw NOOP\n");
    ASSERT_EQ(results.size(), 6u);
    // The STOR after an oversized ALLO is refused with 552, and huge.bin is left at 0 bytes with
    // no data written.
    EXPECT_EQ(results[2], "552 Requested file action aborted: exceeded storage allocation.");
    EXPECT_EQ(fs::file_size(root_ / "up/huge.bin"), 0u);
    // A restart at offset 10^12 into the 3-byte old.txt is rejected as an invalid REST, old.txt
    // stays "old", and the closing NOOP shows the session goes on.
    EXPECT_EQ(results[4], "554 Requested action not taken: invalid REST parameter.");
    EXPECT_EQ(ReadFile(root_ / "up/old.txt"), "old");
    EXPECT_EQ(Code(results[5]), "200");
}

}  // namespace
}  // namespace corvane::session::testing
