/*
 * Sets up a live FTP service for session tests. SetUp builds a scratch tree of shares, sentinel
 * files and links, installs default settings with hidden files off, clears the process-wide block
 * and last-connection lists, creates the anonymous and alice accounts, and starts the service.
 * Tests drive it with Ftp, Curl or Lftp, which run an external client against port_, and then read
 * results back from RecordingUi and the access log. TearDown destroys the service first and only
 * then compares the outside folder with the snapshot SetUp took of it.
 */
#pragma once
// The FTP service started in this process on 127.0.0.1 with a free port, in
// a scratch data folder with shares, accounts and sentinel files outside
// every share, and the helpers that drive real clients (Python's ftplib,
// curl, lftp) against it with bounded waits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account.h"
#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "records/access_log.h"
#include "records/record_lists.h"
#include "session/ftp_service.h"
#include "support/file_bytes.h"
#include "support/run_command.h"
#include "support/scratch_folder.h"

namespace corvane::session::testing {

namespace fs = std::filesystem;

// Records what the session side asks of the windows.
class RecordingUi : public UiBridge {
public:
    // The counters are atomic and the balloons are kept under a mutex because calls may arrive
    // from threads other than the test's.
    void RequestConnectionPagesRefresh() override { ++refreshes; }
    void ScheduleConnectionPagesRefresh() override { ++scheduled; }
    void RequestBlockPageRefresh() override { ++blockRefreshes; }
    void ShowBalloon(int timeoutMs, const std::string& text) override {
        std::lock_guard lock(mutex_);
        balloons_.push_back({timeoutMs, text});
    }
    // Returns a copy taken under the lock, so the caller can inspect it while more balloons
    // arrive.
    std::vector<std::pair<int, std::string>> Balloons() {
        std::lock_guard lock(mutex_);
        return balloons_;
    }

    std::atomic<int> refreshes{0};
    std::atomic<int> scheduled{0};
    std::atomic<int> blockRefreshes{0};

private:
    std::mutex mutex_;
    std::vector<std::pair<int, std::string>> balloons_;
};

using corvane::testing::ReadFile;
using corvane::testing::WriteFile;

// Runs a shell command (bounded in time), returning its standard output.
inline std::string RunCommand(const std::string& command, int* exitCode = nullptr) {
    // The exit code is passed out only when a pointer is given; the output is moved out of the
    // result.
    corvane::testing::CommandResult result = corvane::testing::RunCommand(command);
    if (exitCode != nullptr) *exitCode = result.exitCode;
    return std::move(result.output);
}

// Polls `condition` every 20 ms for at most five seconds.
inline bool WaitFor(const std::function<bool()>& condition) {
    // A condition that is already true returns without sleeping. Because the condition is checked
    // before the deadline, the total wait can run past five seconds by up to one sleep plus one
    // check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Splits on newlines with getline. A trailing newline adds no empty last element, but blank lines
// in between are kept as empty strings.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Shares (folder under the scratch root, flags) of the two accounts:
//   anonymous: Pub (read), Ghost (read, invisible), Off (read, disabled)
//   alice / "Secret": Up (full), Pub (read), Other (full)
// "outside" holds sentinel files that no client may read or change; the
// shares hold symbolic links pointing out of them and one pointing inside.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path();
        for (const char* dir : {"data", "outside", "pub/sub", "ghost", "off", "up", "other"})
            fs::create_directories(root_ / dir);
        platform::SetDataFolder((root_ / "data").string());
        WriteFile(root_ / "outside/secret.txt", "TOPSECRET");
        WriteFile(root_ / "pub/a.txt", "hello");
        WriteFile(root_ / "pub/.hidden", "h");
        WriteFile(root_ / "pub/sub/b.txt", "bee");
        WriteFile(root_ / "ghost/g.txt", "ghost");
        WriteFile(root_ / "off/o.txt", "off");
        WriteFile(root_ / "up/old.txt", "old");
        // escape and leak point into outside; inner points to another folder of the same share.
        // up/dangling names a file in outside that does not exist.
        fs::create_directory_symlink(root_ / "outside", root_ / "pub/escape");
        fs::create_symlink(root_ / "outside/secret.txt", root_ / "pub/leak.txt");
        fs::create_directory_symlink(root_ / "pub/sub", root_ / "pub/inner");
        fs::create_directory_symlink(root_ / "outside", root_ / "up/out");
        fs::create_symlink(root_ / "outside/secret.txt", root_ / "up/outfile");
        fs::create_symlink(root_ / "outside/new.txt", root_ / "up/dangling");
        // Taken after every link is made and before the service starts, so the comparison in
        // TearDown covers anything a client could do.
        outsideBefore_ = Snapshot(root_ / "outside");

        config::Settings settings = config::DefaultSettingsRecord();
        config::SetFieldText(settings.accessLogPath, "");
        settings.showHiddenFiles = 0;
        config::SetCurrentSettings(settings);
        // These lists are process-wide, so clearing them keeps one test's entries from reaching
        // the next.
        records::blockList.WithLocked([](records::TimedRecordList& l) { l.Clear(); });
        records::lastConnections.WithLocked([](records::TimedRecordList& l) { l.Clear(); });

        auto& table = accounts::Accounts();
        // Loaded first, so the anonymous account is index 0, which AddShares(0, ...) and
        // CheckAccount's result of 0 rely on.
        table.LoadAnonymous();
        AddShares(0, {{"Pub", "pub", accounts::kShareRead},
                      {"Ghost", "ghost", accounts::kShareRead | accounts::kShareInvisible},
                      {"Off", "off", accounts::kShareRead | accounts::kShareDisabled}});
        const int alice = table.AddAccount("alice", "Secret");
        AddShares(alice, {{"Up", "up", accounts::kShareRead | accounts::kShareFull},
                          {"Pub", "pub", accounts::kShareRead},
                          {"Other", "other", accounts::kShareRead | accounts::kShareFull}});

        service_ = CreateFtpService(ui_);
        service_->SetGreeting("Corvane test server");
        service_->Start(0, 20);
        // Reads back the port that was actually bound. A non-positive value stops the test here in
        // SetUp.
        port_ = service_->ListeningPort();
        ASSERT_GT(port_, 0);
    }

    void TearDown() override {
        // The service goes first, so no session can still be changing files while outside is
        // compared.
        service_.reset();
        EXPECT_EQ(Snapshot(root_ / "outside"), outsideBefore_) << "a file outside every share changed";
    }

    struct ShareSetup {
        const char* name;
        const char* folder;
        std::int32_t flags;
    };

    void AddShares(int account, std::initializer_list<ShareSetup> shares) {
        accounts::Accounts().EditAccount(account, [&](accounts::Account& a) {
            // Share folders are given relative to the scratch root and made absolute here. All
            // shares of one account are added in a single EditAccount call.
            for (const auto& s : shares) accounts::AddShare(a, s.name, (root_ / s.folder).string(), s.flags);
        });
    }

    void ChangeSettings(const std::function<void(config::Settings&)>& change) {
        // Copies the current record, applies the change and installs the whole record again, so
        // any field the change leaves alone keeps its value.
        config::Settings settings = config::CurrentSettings();
        change(settings);
        config::SetCurrentSettings(settings);
    }

    // Runs the steps (one per line) through ftp_steps.py, connecting from
    // `source` when given; one result per step. Safe from several threads.
    std::vector<std::string> Ftp(const std::string& steps, const std::string& source = {}) {
        // Each call takes its own step-file number from the atomic counter, so concurrent calls
        // never share a file. An empty source adds only a space to the command.
        const fs::path file = root_ / ("steps" + std::to_string(++stepFiles_) + ".txt");
        WriteFile(file, steps);
        const fs::path script = fs::path(CORVANE_SESSION_TEST_DIR) / "ftp_steps.py";
        // The standard output is split into lines, one result per step.
        return Lines(RunCommand("python3 " + script.string() + " " + std::to_string(port_) + " " + source + " < " +
                                file.string()));
    }

    std::string Url(const std::string& user, const std::string& password, const std::string& path) const {
        return "ftp://" + user + ":" + password + "@127.0.0.1:" + std::to_string(port_) + path;
    }

    std::string Curl(const std::string& arguments, int* exitCode = nullptr) {
        // --max-time 20 bounds each curl run, and -s keeps progress output out of the returned
        // text.
        return RunCommand("curl -s --max-time 20 " + arguments, exitCode);
    }

    std::string Lftp(const std::string& user, const std::string& password, const std::string& commands,
                     int* exitCode = nullptr) {
        // The timeout and retry settings bound each run, and cmd:fail-exit makes a failing command
        // end the script. The script goes inside single quotes, so the commands must not contain
        // one.
        const std::string script =
            "set net:timeout 5; set net:max-retries 1; set cmd:fail-exit yes; "
            "set ftp:passive-mode yes; open -u " +
            user + "," + password + " -p " + std::to_string(port_) + " 127.0.0.1; " + commands;
        return RunCommand("lftp -c '" + script + "'", exitCode);
    }

    std::vector<records::AccessRecord> Log() const {
        std::vector<records::AccessRecord> result;
        // Reads every record of the current access-log file and converts each view into an owned
        // record.
        records::ForEachAccessRecord(config::AccessLogFile(config::CurrentSettings()),
                                     [&](const records::AccessRecordView& r) { result.push_back(r.ToRecord()); });
        return result;
    }

    std::vector<records::AccessRecord> LogOfKind(std::int32_t kind) const {
        std::vector<records::AccessRecord> result;
        // Keeps file order, so index 0 is the earliest record of that kind.
        for (auto& r : Log()) {
            if (r.kind == kind) result.push_back(r);
        }
        return result;
    }

    // Every file below `folder` (links not followed) with its contents.
    static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
        // Any entry that is not a regular file, folders included, is stored as "<folder>". Names
        // are relative and the map is sorted, so two snapshots compare equal regardless of
        // iteration order.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = fs::relative(entry.path(), folder).string();
            files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : std::string("<folder>");
        }
        return files;
    }

    // Declared first, so it is destroyed last, after the service that reads from it.
    corvane::testing::ScratchFolder scratch_{"corvane-session"};
    fs::path root_;
    RecordingUi ui_;
    std::unique_ptr<FtpService> service_;
    // Refreshed after every restart of the service.
    int port_ = 0;
    // Atomic so that Ftp can number its step files from several threads.
    std::atomic<int> stepFiles_{0};
    // Holds the contents of outside as taken in SetUp, for the check in TearDown.
    std::map<std::string, std::string> outsideBefore_;
};

}  // namespace corvane::session::testing
