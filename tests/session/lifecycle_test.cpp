// The start-up and shutdown sequences that every front end shares, run
// against a scratch data folder with a front end and a service that do
// nothing but record.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "accounts/account_file.h"
#include "config/current_settings.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "records/access_log.h"
#include "session/lifecycle.h"
#include "support/fake_ftp_service.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"

namespace corvane::session {
namespace {

using corvane::testing::FakeService;
using corvane::testing::ServiceProbe;

// Runs nothing: RunUntilExit returns at once, as after an immediate Exit.
class RecordingFrontEnd final : public FrontEnd {
public:
    void RequestConnectionPagesRefresh() override {}
    void ScheduleConnectionPagesRefresh() override {}
    void RequestBlockPageRefresh() override {}
    void ShowBalloon(int, const std::string&) override {}
    void ServerListening(int port) override { listeningPort = port; }
    // Builds the text as "port: reason", so a start on port 0 that fails with "Address already in
    // use" reads "0: Address already in use", the exact string the first test compares against.
    void ServerStartFailed(int port, const std::string& reason) override {
        failure = std::to_string(port) + ": " + reason;
    }
    // Counts runs and checks that the service is still active when it is handed over. Returning at
    // once lets the shared sequence go straight on to shutdown.
    void RunUntilExit(FtpService& service) override {
        ++runs;
        EXPECT_TRUE(service.Active());
    }
    void AnonymousAccountReloaded() override {}
    void ShowOptions() override {}
    // Each failed save appends its own text, so a test can check both how many saves failed and
    // their wording.
    void SaveFailed(const std::string& text) override { saveFailures.push_back(text); }

    // Stays empty unless ServerListening is called, which lets a test tell "never listened" apart
    // from any port value.
    std::optional<int> listeningPort;
    std::vector<std::string> saveFailures;
    std::optional<std::string> failure;
    // The first test expects 1 when the server listened and 0 when it failed to start, so the run
    // loop is skipped after a failed start.
    int runs = 0;
};

// A data folder of its own, with the desktop's configuration (where the
// first-run defaults put the autostart entry) beside it.
class Lifecycle : public ::testing::Test {
protected:
    // The data folder is created and both desktop variables are overwritten (the third argument 1)
    // before SetDataFolder, so nothing is read from or written to the real home folders.
    Lifecycle() {
        std::filesystem::create_directories(Data());
        ::setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", root_.File("share").c_str(), 1);
        platform::SetDataFolder(Data());
    }
    std::string Data() const { return root_.File("data"); }
    // Joins with a plain slash, so `name` is expected to be a bare file name.
    std::string DataFile(const std::string& name) const { return Data() + "/" + name; }

    // Runs the shared start-up-to-shutdown sequence with a factory that ignores the bridge and
    // wraps the probe, so the test reads back afterwards what the service saw.
    ServeResult Serve(ServiceProbe& probe, RecordingFrontEnd& frontEnd) {
        return ServeUntilExit(
            frontEnd, [&](UiBridge&) { return std::make_unique<FakeService>(probe); }, 0, nullptr);
    }

    // Gives each test its own scratch root; Data() and every path the tests build come from it.
    corvane::testing::ScratchFolder root_{"corvane-lifecycle"};
};

TEST_F(Lifecycle, SessionsEndBeforeAnyFileIsWrittenWhetherTheServerListenedOrNot) {
    for (const bool listens : {true, false}) {
        const std::vector<std::string> saved = {DataFile("corvane-ftpserver.cfg"), DataFile("corvane-ftpserver.blk"),
                                                DataFile("anonymous.shr")};
        // Both passes share one fixture, so the saved files are removed and state is reloaded
        // first, keeping the second pass from seeing files the first pass wrote.
        for (const std::string& file : saved) std::filesystem::remove(file);
        LoadStartupState();
        LoadServerState();
        ServiceProbe probe;
        // The probe records which watched files exist when the service is destroyed. An empty
        // record, together with every file existing afterwards, shows that the sessions end before
        // any save.
        probe.watchFiles = saved;
        // A failure text makes the service fail to start with that reason, which is the
        // not-listening case.
        if (!listens) probe.failWith = "Address already in use";
        RecordingFrontEnd frontEnd;

        EXPECT_EQ(Serve(probe, frontEnd).listened, listens);
        EXPECT_TRUE(probe.destroyed);
        EXPECT_EQ(probe.presentAtDestroy, std::vector<std::string>{});
        for (const std::string& file : saved) EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(frontEnd.runs, listens ? 1 : 0);
        EXPECT_EQ(frontEnd.listeningPort, listens ? std::optional<int>(40021) : std::nullopt);
        EXPECT_EQ(frontEnd.failure, listens ? std::nullopt : std::optional<std::string>("0: Address already in use"));
    }
}

// Writes short or garbage contents into each stored file and expects start-up to carry on: the
// service still listens, and the anonymous account still loads under its name.
TEST_F(Lifecycle, StartsOnADataFolderOfDamagedFiles) {
    using corvane::testing::WriteFile;
    WriteFile(DataFile("corvane-ftpserver.cfg"), "short");
    WriteFile(DataFile("anonymous.shr"), std::string("\xff\xff\xff\x7f", 4) + "garbage");
    WriteFile(DataFile("bob.shr"), std::string("\x05\x00\x00\x00", 4) + "bo");
    WriteFile(DataFile("corvane-ftpserver.blk"), std::string(37, '\xee'));
    WriteFile(DataFile("corvane-ftpserver.log"), std::string(1000, '\x7f'));
    LoadStartupState();
    LoadServerState();
    ServiceProbe probe;
    RecordingFrontEnd frontEnd;

    EXPECT_TRUE(Serve(probe, frontEnd).listened);
    EXPECT_EQ(probe.startPort, 0);
    EXPECT_EQ(frontEnd.listeningPort, 40021);
    // A settings file of full record size after shutdown shows that the short file was replaced
    // rather than kept.
    EXPECT_EQ(corvane::testing::ReadFile(DataFile("corvane-ftpserver.cfg")).size(), config::kSettingsSize);
    accounts::Account anonymous;
    accounts::LoadAccount(anonymous, DataFile("anonymous.shr"), "anonymous");
    EXPECT_EQ(anonymous.userName, "anonymous");
}

TEST_F(Lifecycle, AnAccessLogInAMissingFolderFallsBackToTheDefaultLog) {
    struct Case {
        std::string log;
        std::string expected;
    };
    // A path whose folder exists is kept as set; a path whose folder is missing gives
    // DefaultAccessLogPath.
    const std::vector<Case> cases = {
        {root_.File("logs/other.log"), root_.File("logs/other.log")},
        {root_.File("missing/other.log"), config::DefaultAccessLogPath()},
    };
    // Only "logs" is created, so the first case's folder exists and the second case's folder does
    // not.
    std::filesystem::create_directories(root_.File("logs"));
    for (const Case& c : cases) {
        config::Settings settings = config::DefaultSettingsRecord();
        config::SetFieldText(settings.accessLogPath, c.log);
        // Each case saves a whole record and reloads start-up state, so the check sees what
        // loading derives from the file, not the value that was just set.
        ASSERT_TRUE(config::SaveSettings(settings, DataFile("corvane-ftpserver.cfg")));
        LoadStartupState();
        EXPECT_EQ(config::AccessLogFile(config::CurrentSettings()), c.expected) << c.log;
    }
}

TEST_F(Lifecycle, FailedSaveKeepsTheOldFileAndIsReported) {
    config::Settings old = config::DefaultSettingsRecord();
    old.ftpPort = 2121;
    ASSERT_TRUE(config::SaveSettings(old, DataFile("corvane-ftpserver.cfg")));
    const std::string oldBytes = corvane::testing::ReadFile(DataFile("corvane-ftpserver.cfg"));
    LoadStartupState();
    LoadServerState();
    // Gives shutdown a port of 2200 to save, while the file on disk still holds 2121.
    config::UpdateCurrentSettings([](config::Settings& s) { s.ftpPort = 2200; });
    ServiceProbe probe;
    RecordingFrontEnd frontEnd;
    ServeResult result;
    {
        // Room for the account and the block list, not for the settings record.
        corvane::testing::FileSizeLimit fullDisk(config::kSettingsSize - 1);
        // The size limit lives only inside this block, so the later reads and checks run without
        // it.
        result = Serve(probe, frontEnd);
    }
    EXPECT_TRUE(result.listened);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(frontEnd.saveFailures, std::vector<std::string>{SaveFailureText(DataFile("corvane-ftpserver.cfg"))});
    // Byte-for-byte equality shows that the failed save neither truncated nor replaced the old
    // file.
    EXPECT_EQ(corvane::testing::ReadFile(DataFile("corvane-ftpserver.cfg")), oldBytes);
    // The account file still exists even though the settings save failed.
    EXPECT_TRUE(std::filesystem::exists(DataFile("anonymous.shr")));
}

// A stored file's name with a suffix added is deleted at start-up. The same kind of suffix on an
// unrelated name is left alone.
TEST_F(Lifecycle, StaleTemporaryFilesAreRemovedAtStart) {
    using corvane::testing::WriteFile;
    const std::vector<std::string> stale = {"corvane-ftpserver.cfg.Qw3rTy", "corvane-ftpserver.blk.a1b2c3",
                                            "anonymous.shr.XyZ123"};
    for (const std::string& name : stale) WriteFile(DataFile(name), "half");
    WriteFile(DataFile("notes.txt.XyZ123"), "the user's own");
    LoadStartupState();
    LoadServerState();
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(DataFile(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(DataFile("notes.txt.XyZ123")));
}

TEST_F(Lifecycle, StoredFilesAreReadableByTheirOwnerOnly) {
    using corvane::testing::WriteFile;
    // Files of an earlier version, readable by every local user.
    for (const char* name : {"corvane-ftpserver.cfg", "corvane-ftpserver.blk", "corvane-ftpserver.log"}) {
        // The files are created as 0644 first, so a 0600 result shows that loading and saving
        // tighten existing modes, not just new files.
        WriteFile(DataFile(name), "");
        ::chmod(DataFile(name).c_str(), 0644);
    }
    LoadStartupState();
    LoadServerState();
    ServiceProbe probe;
    RecordingFrontEnd frontEnd;
    EXPECT_TRUE(Serve(probe, frontEnd).saved);
    const std::string freshLog = DataFile("fresh.log");
    // A newly appended access log is checked too, alongside the files that the shutdown save
    // wrote.
    ASSERT_TRUE(records::AppendAccessRecord(freshLog, records::MakeAccessRecord(1, "10.0.0.7", "bob", "/", "bob")));
    for (const std::string& file : {DataFile("corvane-ftpserver.cfg"), DataFile("corvane-ftpserver.blk"),
                                    DataFile("corvane-ftpserver.log"), DataFile("anonymous.shr"), freshLog}) {
        // `st_mode & 0777` keeps only the permission bits and drops the file-type bits, so 0600
        // means read and write for the owner and nothing for group or others.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

}  // namespace
}  // namespace corvane::session
