/*
 * Runs the whole program headless on the main thread with a fake FTP service, driving it through a
 * helper thread. The helper waits for the service to start, runs an optional step while it is
 * serving, and then sends SIGTERM. The tests check the exit code, the output streams, and the
 * settings, account and access-log files left in a scratch data folder. A FirstInstance plays a
 * running instance on its own Qt thread, to check that a second start does its switches and then
 * hands its requests over. A file size limit makes saves fail, to check how failed saves are
 * reported.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/account_table.h"
#include "app/headless_front_end.h"
#include "app/program.h"
#include "config/settings.h"
#include "platform/qt/instance_handoff.h"
#include "platform/signals.h"
#include "program_test_support.h"
#include "records/access_log.h"
#include "support/access_log_reader.h"
#include "support/fake_ftp_service.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"

using namespace corvane;
using namespace corvane::app::testing;
using corvane::testing::FakeService;
using corvane::testing::ServiceProbe;
using platform::InstanceRequest;

namespace {

// code stays -1 until RunProgram returns.
struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program on this (the main) thread with the fake service. Once the
// service has started, `whileRunning` runs on another thread, which then
// sends SIGTERM to the process.
RunResult RunServer(const std::vector<std::string>& args, ServiceProbe& probe,
                    const std::function<void()>& whileRunning = {}) {
    App();
    // Before the helper thread exists, so that it never takes the signal.
    platform::BlockTerminationSignals();
    // Set only when the run outlived the 15-second wait after SIGTERM.
    std::atomic<bool> ignoredSignal{false};
    std::thread helper([&] {
        // If the service never starts, no signal is sent, and the run must end by itself.
        if (!probe.WaitStarted()) return;
        if (whileRunning) whileRunning();
        ::kill(::getpid(), SIGTERM);
        // Bound the wait: a run that ignores the signal is ended here and
        // fails the test below.
        std::unique_lock<std::mutex> lock(probe.mutex);
        // The helper waits under probe.mutex for ended, which is set after RunProgram returns.
        if (!probe.changed.wait_for(lock, std::chrono::seconds(15), [&] { return probe.ended; })) {
            ignoredSignal = true;
            // Quit is queued to the application object, so it runs on the main thread, where
            // RunProgram's event loop runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        }
    });
    std::ostringstream out, err;
    RunResult result;
    // The factory gives every service it makes the same probe, so the test can read the port,
    // connection limit and greeting that were used.
    result.code = app::RunProgram(
        app::ParseCommandLine(args), app::FrontEndKind::kHeadless,
        [&](session::UiBridge&) { return std::make_unique<FakeService>(probe); }, out, err);
    {
        // Setting ended under the lock and notifying wakes the helper if it is waiting on the
        // condition.
        std::lock_guard<std::mutex> lock(probe.mutex);
        probe.ended = true;
        probe.changed.notify_all();
    }
    helper.join();
    EXPECT_FALSE(ignoredSignal) << "SIGTERM did not end the run";
    result.out = out.str();
    result.err = err.str();
    return result;
}

config::Settings StoredSettings(const Scratch& s) {
    config::Settings settings;
    // A failed load is recorded as a test failure, but the settings are still returned.
    EXPECT_TRUE(config::LoadSettings(settings, s.DataFile("corvane-ftpserver.cfg")));
    return settings;
}

void StoreSettings(const Scratch& s, const std::function<void(config::Settings&)>& change) {
    // Starts from the default settings and points the access log into the scratch folder, so each
    // test can read its own log.
    config::Settings settings = config::DefaultSettingsRecord();
    config::SetFieldText(settings.accessLogPath, s.DataFile("corvane-ftpserver.log"));
    change(settings);
    ASSERT_TRUE(config::SaveSettings(settings, s.DataFile("corvane-ftpserver.cfg")));
}

accounts::Account StoredAnonymous(const Scratch& s) {
    accounts::Account a;
    // The load result is ignored; a test that needs a count checks shares.size() itself.
    accounts::LoadAccount(a, s.DataFile("anonymous.shr"), "anonymous");
    return a;
}

void StoreAnonymousWith(const Scratch& s, const std::string& name, const std::string& path) {
    accounts::Account a;
    a.userName = "anonymous";
    // One read-only share with a fixed added time, saved as the anonymous account file.
    a.shares.push_back({accounts::kShareRead, {2024, 5, 1, 6, 7, 8, 9, 0}, name, path});
    ASSERT_GE(accounts::SaveAccount(a, s.DataFile("anonymous.shr")), 0);
}

// Another process's running instance, played by a thread with an event loop
// of its own that records the requests it is handed.
class FirstInstance {
public:
    // `trustedUser`: whose requests it takes (another id plays an instance
    // that refuses this process's).
    explicit FirstInstance(const std::string& dataFolder, uid_t trustedUser = platform::CurrentUserId()) {
        // Unless the thread records that it is ready, the constructor waits at most 10 seconds.
        // Primary() then reports whether it became the primary instance.
        App();
        // Qt's socket notifiers need a thread that Qt started.
        thread_.reset(QThread::create([this, dataFolder, trustedUser] {
            auto server = platform::BecomePrimaryInstance(dataFolder, trustedUser);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ready_ = true;
                // primary_ and ready_ are published together under mutex_, so the constructor's
                // wait sees both at once.
                primary_ = server != nullptr;
                changed_.notify_all();
            }
            if (!server) return;
            // Requests arrive on this thread and are appended under mutex_, because Seen() reads
            // them from the test thread.
            server->SetHandler([this](InstanceRequest r) {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(r);
            });
            QEventLoop loop;
            QTimer poll;
            // A 10 ms poll of stop_ lets the destructor end the loop from another thread.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (stop_) loop.quit();
            });
            poll.start(10);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // bound the wait
            loop.exec();
        }));
        thread_->start();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return ready_; });
    }
    ~FirstInstance() {
        // The destructor sets stop_ and then waits for the thread, so the poll sees it and the
        // loop quits before the members go away.
        stop_ = true;
        thread_->wait();
    }
    bool Primary() {
        std::lock_guard<std::mutex> lock(mutex_);
        return primary_;
    }
    std::vector<InstanceRequest> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_ and signalled through changed_.
    bool ready_ = false;
    bool primary_ = false;
    std::vector<InstanceRequest> seen_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<QThread> thread_;
};

}  // namespace

TEST(Program, RunsUntilSigtermThenSavesEverything) {
    Scratch s;
    StoreSettings(s, [](config::Settings& c) {
        // The stored port is 2121 so the test can see that "--port 0" overrides it for the run.
        c.ftpPort = 2121;
        c.maxConnections = 7;
        c.showStartupBalloon = 1;
    });
    ServiceProbe probe;
    std::optional<accounts::Account> whileRunning;
    // "/add" with a trailing slash must yield the share "Music", with the slash dropped from the
    // stored path. The snapshot is taken while the service is serving.
    const RunResult r = RunServer({"--headless", "--data-dir", s.Data(), "--port", "0", "/add", s.Srv("/Music/")},
                                  probe, [&] { whileRunning = accounts::Accounts().SnapshotAt(0); });

    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(probe.startPort, 0) << "--port overrides the stored port";
    EXPECT_EQ(probe.startMaxConnections, 7);
    EXPECT_EQ(probe.greeting, "Corvane FTP Server PRO ready v2.16");
    // The start-up balloon, then the one line that announces the port.
    EXPECT_EQ(r.out, "Corvane FTP Server Pro 2.16\n" + app::ListeningLine(40021, s.Data()) + "\n");

    ASSERT_TRUE(whileRunning);
    ASSERT_EQ(whileRunning->shares.size(), 1u);
    EXPECT_EQ(whileRunning->shares[0].name, "Music");

    // Shutdown writes a .blk file into the data folder as well.
    EXPECT_TRUE(std::filesystem::exists(s.DataFile("corvane-ftpserver.blk")));
    const config::Settings saved = StoredSettings(s);
    // The saved port is still 2121 and the start-up balloon flag is cleared, so the override is
    // not saved and the balloon is shown once.
    EXPECT_EQ(saved.ftpPort, 2121) << "the override is never saved";
    EXPECT_EQ(saved.showStartupBalloon, 0) << "the start-up balloon is shown once";
    const accounts::Account anonymous = StoredAnonymous(s);
    ASSERT_EQ(anonymous.shares.size(), 1u);
    EXPECT_EQ(anonymous.shares[0].name, "Music");
    EXPECT_EQ(anonymous.shares[0].path, s.Srv("/Music"));
    EXPECT_EQ(anonymous.shares[0].flags, accounts::kShareRead);
    const auto log = corvane::testing::ReadAccessLog(s.DataFile("corvane-ftpserver.log"));
    ASSERT_EQ(log.size(), 1u);
    // The one share added through /add leaves exactly one share-changed record, with the client
    // path "/Music".
    EXPECT_EQ(log[0].kind, records::kKindShareChanged);
    EXPECT_EQ(log[0].path, "/Music");
}

TEST(Program, AddRefusalsAreReportedAndTheStartGoesOn) {
    Scratch s;
    StoreAnonymousWith(s, "Music", s.Srv("/Music"));
    ServiceProbe probe;
    // Three refusals: a folder that does not exist, a folder already shared (given with a trailing
    // slash), and "/", which yields no share name. Each is reported on the error stream.
    const RunResult r = RunServer({"--headless", "--data-dir", s.Data(), "--port", "0", "/ADD", s.Srv("/missing"),
                                   "/ADD", s.Srv("/Music/"), "/ADD", "/"},
                                  probe);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(probe.started);
    EXPECT_NE(r.err.find("Folder not exists!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Folder already shared!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/ADD /: The share needs a name"), std::string::npos) << r.err;
    // Nothing was added, so the account keeps its single share and the access log stays empty.
    EXPECT_EQ(StoredAnonymous(s).shares.size(), 1u);
    EXPECT_TRUE(corvane::testing::ReadAccessLog(s.DataFile("corvane-ftpserver.log")).empty());
}

TEST(Program, DeleteSwitchEndsTheProgramAfterSavingWithoutServing) {
    Scratch s;
    StoreAnonymousWith(s, "Music", s.Srv("/Music"));
    ServiceProbe probe;
    // An accepted /delete saves the account and ends the program: no service is created and no
    // listening line is written.
    const RunResult r = RunServer({"--headless", "--data-dir", s.Data(), "/delete", s.Srv("/Music/")}, probe);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(probe.created);
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
    EXPECT_TRUE(StoredAnonymous(s).shares.empty());
}

TEST(Program, AFailedListenIsReportedWithThePortAndEndsWithCodeOne) {
    Scratch s;
    StoreSettings(s, [](config::Settings& c) { c.ftpPort = 2121; });
    ServiceProbe probe;
    // The fake's start fails with this text. The run must report it together with the stored port
    // and exit with code 1.
    probe.failWith = "Address already in use";
    const RunResult r = RunServer({"--headless", "--data-dir", s.Data()}, probe);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(probe.startPort, 2121);
    EXPECT_NE(r.err.find("Please unload other FTP SERVER and restart program!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("port 2121: Address already in use"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
}

// While the program is serving, the account file is rewritten as a second start would leave it,
// and the reload request is sent. The snapshot taken after the request must show the new share
// name.
TEST(Program, TheRunningInstanceReloadsTheAnonymousAccountWhenAskedTo) {
    Scratch s;
    ServiceProbe probe;
    bool reloaded = false, shown = false;
    std::optional<accounts::Account> afterReload;
    const RunResult r = RunServer({"--headless", "--data-dir", s.Data(), "--port", "0"}, probe, [&] {
        // What a second start leaves behind: the account file with a change.
        StoreAnonymousWith(s, "Docs", s.Srv("/Music"));
        reloaded = platform::SendToRunningInstance(s.Data(), InstanceRequest::kReloadAnonymous);
        afterReload = accounts::Accounts().SnapshotAt(0);
        shown = platform::SendToRunningInstance(s.Data(), InstanceRequest::kShowOptions);
    });
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(reloaded);
    // The show-options request is answered in the headless run too.
    EXPECT_TRUE(shown);
    ASSERT_TRUE(afterReload);
    ASSERT_EQ(afterReload->shares.size(), 1u);
    EXPECT_EQ(afterReload->shares[0].name, "Docs");
    // After shutdown the file still holds one share, the reloaded "Docs", which is the state that
    // shutdown saves.
    ASSERT_EQ(StoredAnonymous(s).shares.size(), 1u) << "the reloaded account is what shutdown saves";
}

TEST(Program, ASecondStartDoesItsSwitchesAndHandsOverToTheFirst) {
    struct Case {
        std::string switchName;  // followed by a folder under srv/, or nothing
        std::string folder;
        std::vector<InstanceRequest> expected;
        std::size_t sharesAfter;
    };
    const std::vector<Case> cases = {
        {"", "", {InstanceRequest::kReloadAnonymous, InstanceRequest::kShowOptions}, 1},
        {"/DELETE", "/Music", {InstanceRequest::kReloadAnonymous}, 0},
        {"/ADD", "/Docs", {InstanceRequest::kReloadAnonymous}, 2},
    };
    for (const Case& tc : cases) {
        Scratch s;
        StoreAnonymousWith(s, "Music", s.Srv("/Music"));
        std::filesystem::create_directories(s.Srv("/Docs"));
        // The first instance must be primary before the second start runs, or the hand-over being
        // tested would not happen.
        FirstInstance first(s.Data());
        ASSERT_TRUE(first.Primary());
        std::vector<std::string> args = {"--headless", "--data-dir", s.Data()};
        if (!tc.switchName.empty()) args.insert(args.end(), {tc.switchName, s.Srv(tc.folder)});
        ServiceProbe probe;
        const RunResult r = RunServer(args, probe);
        EXPECT_EQ(r.code, 0) << tc.switchName;
        // A second start never creates its own service.
        EXPECT_FALSE(probe.created) << tc.switchName;
        EXPECT_EQ(first.Seen(), tc.expected) << tc.switchName;
        EXPECT_EQ(StoredAnonymous(s).shares.size(), tc.sharesAfter) << tc.switchName;
    }
}

TEST(Program, ASecondStartThatCannotHandOverSaysSoAndFails) {
    Scratch s;
    // An instance that is there but takes no request of this process.
    FirstInstance first(s.Data(), platform::CurrentUserId() + 1);
    ASSERT_TRUE(first.Primary());
    ServiceProbe probe;
    const RunResult r = RunServer({"--headless", "--data-dir", s.Data()}, probe);
    EXPECT_EQ(r.code, app::kExitHandOffFailed);
    EXPECT_FALSE(probe.created);
    EXPECT_NE(r.err.find("did not answer"), std::string::npos) << r.err;
    EXPECT_TRUE(first.Seen().empty());
}

TEST(Program, FailedSaveAfterTheSwitchesIsReportedAndEndsNonZero) {
    Scratch s;
    StoreAnonymousWith(s, "Music", s.Srv("/Music"));
    const std::string oldAccount = corvane::testing::ReadFile(s.DataFile("anonymous.shr"));
    ServiceProbe probe;
    RunResult r;
    {
        // The limit of 8 bytes applies only within this block, so the account save after /DELETE
        // cannot complete.
        corvane::testing::FileSizeLimit fullDisk(8);
        r = RunServer({"--headless", "--data-dir", s.Data(), "/DELETE", s.Srv("/Music")}, probe);
    }
    EXPECT_EQ(r.code, app::kExitSaveFailed);
    EXPECT_FALSE(probe.created);
    EXPECT_NE(r.err.find("Could not save " + s.DataFile("anonymous.shr")), std::string::npos) << r.err;
    // After the failed save, anonymous.shr still holds exactly its old bytes.
    EXPECT_EQ(corvane::testing::ReadFile(s.DataFile("anonymous.shr")), oldAccount);
}

TEST(Program, FailedSaveAtShutdownIsReportedAndEndsNonZero) {
    Scratch s;
    StoreSettings(s, [](config::Settings& c) { c.ftpPort = 2121; });
    const std::string oldSettings = corvane::testing::ReadFile(s.DataFile("corvane-ftpserver.cfg"));
    ServiceProbe probe;
    RunResult r;
    {
        // One byte less than the settings size, so the save at shutdown cannot write the whole
        // settings file.
        corvane::testing::FileSizeLimit fullDisk(config::kSettingsSize - 1);
        r = RunServer({"--headless", "--data-dir", s.Data(), "--port", "0"}, probe);
    }
    EXPECT_EQ(r.code, app::kExitSaveFailed);
    EXPECT_NE(r.err.find("Could not save " + s.DataFile("corvane-ftpserver.cfg")), std::string::npos) << r.err;
    // The settings file keeps its old bytes; a failed save leaves the stored port 2121 as it was.
    EXPECT_EQ(corvane::testing::ReadFile(s.DataFile("corvane-ftpserver.cfg")), oldSettings);
}
