// Session tracking: the active connections page's rows, the kick of an
// address, the records and redraws at session end, and the closing of the
// sessions of a deleted account.

#include <future>

#include "session_fixture.h"

namespace corvane::session::testing {
namespace {

// Clients that log in, change folder, say they are ready, wait until the
// test lets them go, then send NOOP.
class Tracking : public SessionTest {
protected:
    // Starts one client on its own thread from the given source address. Its script logs in,
    // changes folder, creates a numbered ready file, blocks until the go file appears, then runs
    // then. The number is held_.size() before the push, so it matches the client's index.
    void Hold(const std::string& source, const std::string& login, const std::string& folder,
              const std::string& then = "raw NOOP\n") {
        const std::string ready = (root_ / ("ready" + std::to_string(held_.size()))).string();
        const std::string steps = "login " + login + "\nraw CWD " + folder + "\ntouch " + ready + "\nwaitfile " +
                                  (root_ / "go").string() + "\n" + then;
        held_.push_back(std::async(std::launch::async, [this, steps, source] { return Ftp(steps, source); }));
    }

    // True once every held client has made its ready file, meaning each is logged in and in its
    // folder; false if WaitFor gives up first.
    bool AllReady() {
        return WaitFor([this] {
            for (std::size_t i = 0; i < held_.size(); ++i) {
                if (!fs::exists(root_ / ("ready" + std::to_string(i)))) return false;
            }
            return true;
        });
    }

    // The last result line of every held client.
    std::vector<std::string> Release() {
        // Creating go frees all waiting clients at once. get() then blocks on each in start order,
        // so the results line up with the Hold calls; a client with no results gives an empty
        // string.
        WriteFile(root_ / "go", "");
        std::vector<std::string> last;
        for (auto& client : held_) {
            const auto results = client.get();
            last.push_back(results.empty() ? std::string() : results.back());
        }
        held_.clear();
        return last;
    }

    std::vector<std::future<std::vector<std::string>>> held_;
};

TEST_F(Tracking, ActiveRowsCountSessionsPerAddressAndSort) {
    Hold("127.0.0.1", "anonymous x", "/Pub");
    Hold("127.0.0.1", "anonymous x", "/Pub");
    Hold("127.0.0.2", "alice Secret", "/Up");
    ASSERT_TRUE(AllReady());
    const auto byHost = service_->ActiveConnections(false, false);
    ASSERT_EQ(byHost.size(), 2u);
    EXPECT_EQ(byHost[0].host, "127.0.0.1");
    EXPECT_EQ(byHost[0].folder, "/Pub");
    EXPECT_EQ(byHost[0].count, 2);
    EXPECT_EQ(byHost[1].host, "127.0.0.2");
    EXPECT_EQ(byHost[1].folder, "/Up");
    EXPECT_EQ(byHost[1].count, 1);
    EXPECT_EQ(service_->ActiveConnections(false, true)[0].host, "127.0.0.2");
    EXPECT_EQ(service_->ActiveConnections(true, true)[0].folder, "/Up");
    EXPECT_EQ(service_->ActiveConnections(true, false)[0].folder, "/Pub");
    for (const auto& last : Release()) EXPECT_EQ(last.substr(0, 3), "200");
    // Once released, each client sends NOOP and ends, and the rows disappear as the sessions
    // close.
    ASSERT_TRUE(WaitFor([this] { return service_->ActiveConnections(false, false).empty(); }));
}

// Hosts sort as addresses, not as texts: .9 before .10.
TEST_F(Tracking, ActiveRowsSortHostsByAddress) {
    Hold("127.0.0.10", "anonymous x", "/Pub");
    Hold("127.0.0.9", "anonymous x", "/Pub");
    ASSERT_TRUE(AllReady());
    const auto byHost = service_->ActiveConnections(false, false);
    ASSERT_EQ(byHost.size(), 2u);
    EXPECT_EQ(byHost[0].host, "127.0.0.9");
    EXPECT_EQ(byHost[1].host, "127.0.0.10");
    EXPECT_EQ(service_->ActiveConnections(false, true)[0].host, "127.0.0.10");
    Release();
}

// The login fails, so the session is never recorded and shows no row.
TEST_F(Tracking, ClientsNeverRecordedHaveNoRow) {
    Hold("127.0.0.3", "nobody wrong", "/");
    ASSERT_TRUE(AllReady());
    EXPECT_TRUE(service_->ActiveConnections(false, false).empty());
    Release();
}

TEST_F(Tracking, KickEndsEverySessionOfTheAddressOnly) {
    Hold("127.0.0.1", "anonymous x", "/Pub");
    Hold("127.0.0.1", "anonymous x", "/Pub");
    Hold("127.0.0.2", "anonymous x", "/Pub");
    ASSERT_TRUE(AllReady());
    const int refreshes = ui_.refreshes.load();
    // The kick asks the UI for a redraw right away.
    service_->Kick("127.0.0.1");
    EXPECT_GT(ui_.refreshes.load(), refreshes);
    const auto last = Release();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], "501 Terminate by server");
    EXPECT_EQ(last[1], "501 Terminate by server");
    EXPECT_EQ(last[2].substr(0, 3), "200");
    // Every end is recorded and asks for a delayed redraw.
    ASSERT_TRUE(WaitFor([this] { return LogOfKind(records::kKindDisconnect).size() == 3; }));
    const auto ends = LogOfKind(records::kKindDisconnect);
    EXPECT_EQ(ends[0].host, "127.0.0.1");
    EXPECT_EQ(ends[0].user, "");
    EXPECT_EQ(ends[0].path, "");
    EXPECT_EQ(ui_.scheduled.load(), 3);
}

TEST_F(Tracking, DeletedAccountIsClosedAtItsNextCommand) {
    // After alice's account is deleted, her next command, CWD /Pub, ends the connection, so her
    // client reports an exception line. The anonymous session is untouched and its CWD succeeds.
    Hold("127.0.0.1", "alice Secret", "/Up", "raw CWD /Pub\nraw NOOP\n");
    Hold("127.0.0.1", "anonymous x", "/Pub", "raw CWD /Ghost\n");
    ASSERT_TRUE(AllReady());
    ASSERT_TRUE(accounts::Accounts().DeleteAccount(accounts::Accounts().FindAccount("alice")));
    const auto last = Release();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].substr(0, 4), "EXC ") << last[0];  // the connection is gone
    EXPECT_EQ(last[1], "250 CWD Command successful.");
    const auto changes = LogOfKind(records::kKindChangeDirectory);
    // No change to /Pub may be recorded for alice, since her command was not carried out.
    for (const auto& change : changes) {
        if (change.user == "alice") {
            EXPECT_NE(change.path, "/Pub") << "nothing is done for a deleted account";
        }
    }
}

TEST_F(Tracking, ServiceStartStopAndGreeting) {
    const auto greeting = Ftp("connect\n");
    ASSERT_EQ(greeting.size(), 1u);
    EXPECT_EQ(greeting[0], "220 Corvane test server");
    service_->SetGreeting("Changed while running");
    EXPECT_EQ(Ftp("connect\n").at(0), "220 Changed while running");

    // A second service on the same busy port throws FtpStartError with a message naming the port,
    // and stays inactive with port 0.
    auto second = CreateFtpService(ui_);
    try {
        second->Start(port_, 5);
        ADD_FAILURE() << "a second listener on a busy port";
    } catch (const FtpStartError& e) {
        EXPECT_NE(std::string(e.what()).find("Port " + std::to_string(port_) + ":"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second->Active());
    EXPECT_EQ(second->ListeningPort(), 0);

    // Stopping resets the port to 0 and frees it, so the second service can then listen on it.
    service_->Stop();
    EXPECT_FALSE(service_->Active());
    EXPECT_EQ(service_->ListeningPort(), 0);
    second->Start(port_, 5);  // the port is free again
    EXPECT_EQ(second->ListeningPort(), port_);
    second->Stop();
}

}  // namespace
}  // namespace corvane::session::testing
