// Login and admission through a real client: the anonymous switch, block
// rules by address and by name, exact passwords, and what an admitted or
// refused login leaves behind.

#include "session/login.h"
#include "config/protection.h"
#include "platform/local_time.h"
#include "session/lifecycle.h"
#include "session_fixture.h"

namespace corvane::session::testing {
namespace {

using Login = SessionTest;

// Only the three-digit FTP reply code is compared, not the rest of the text. A reply shorter than
// three characters is returned whole.
std::string Code(const std::string& reply) { return reply.substr(0, 3); }

TEST_F(Login, PasswordsAreExactAndAnonymousTakesAny) {
    struct Case {
        const char* user;
        const char* password;
        const char* code;
    } cases[] = {
        {"anonymous", "", "230"},   {"ANONYMOUS", "whatever", "230"}, {"alice", "Secret", "230"},
        {"ALICE", "Secret", "230"}, {"alice", "secret", "530"},       {"alice", "Secret ", "530"},
        {"alice", "", "530"},       {"nobody", "Secret", "530"},      {"ftp", "x@y", "530"},
    };
    std::string steps;
    // Every case connects afresh and then logs in, giving two results per case. The login reply is
    // the odd one: case 2 (alice / Secret) lands in results[5].
    for (const Case& c : cases) steps += std::string("connect\nlogin ") + c.user + " " + c.password + "\n";
    const auto results = Ftp(steps);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Code(results[2 * i + 1]), cases[i].code) << cases[i].user << " / " << cases[i].password;
    }
    // Each wrong name or password leaves a record of its own kind; each
    // admitted login one login record.
    const auto failed = LogOfKind(records::kKindLoginFailed);
    // There are five refusals: alice three times with a wrong password, then nobody and ftp.
    // failed[3] is therefore nobody. The two anonymous spellings are never refused by password.
    ASSERT_EQ(failed.size(), 5u);
    EXPECT_EQ(failed[0].user, "alice");
    EXPECT_EQ(failed[0].detail, "Failed");
    EXPECT_EQ(failed[3].user, "nobody");
    const auto logins = LogOfKind(records::kKindLogin);
    // Four logins are admitted: both spellings of anonymous and both spellings of alice. The
    // detail keeps the name as it was typed, which is why logins[1] holds "ANONYMOUS".
    ASSERT_EQ(logins.size(), 4u);
    EXPECT_EQ(logins[0].user, "anonymous");
    EXPECT_EQ(logins[0].path, "/");
    EXPECT_EQ(logins[0].detail, "anonymous");
    EXPECT_EQ(logins[1].detail, "ANONYMOUS");
    EXPECT_EQ(logins[0].host, "127.0.0.1");
}

TEST_F(Login, AdmittedLoginTouchesLastConnectionsAndShowsBalloon) {
    // With balloons switched on, each admitted login shows a 5000 ms balloon. Only the anonymous
    // one repeats the password that was typed.
    ChangeSettings([](config::Settings& s) { s.showConnectBalloon = 1; });
    Ftp("login anonymous me@home\nconnect\nlogin alice Secret\n");
    const auto balloons = ui_.Balloons();
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[0].first, 5000);
    EXPECT_EQ(balloons[0].second, "Incoming connection:\nIP - 127.0.0.1\nUsername - anonymous\nPassword - me@home");
    EXPECT_EQ(balloons[1].second, "Incoming connection:\nIP - 127.0.0.1\nUsername - alice");
    const auto last = records::lastConnections.Snapshot();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].host, "127.0.0.1");
    EXPECT_EQ(last[0].user, "alice");
    EXPECT_EQ(last[0].folder, "/");
    EXPECT_GE(ui_.refreshes.load(), 2);
}

TEST_F(Login, BlockAnonymousRefusesTheNameInAnyCaseAndRecordsIt) {
    ChangeSettings([](config::Settings& s) { s.blockAnonymous = 1; });
    // The refused name is logged as typed, with "Blocked" as its detail. The alice login after it
    // is still admitted.
    const auto results = Ftp("login AnOnYmOuS x\nlogin alice Secret\n");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(Code(results[0]), "530");
    EXPECT_EQ(Code(results[1]), "230");
    const auto logins = LogOfKind(records::kKindLogin);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].user, "AnOnYmOuS");
    EXPECT_EQ(logins[0].detail, "Blocked");
    EXPECT_EQ(logins[1].detail, "alice");
}

TEST_F(Login, BlockRulesByAddressByNameAndDisabled) {
    struct Case {
        const char* host;
        const char* user;
        int flag;
        const char* loginAs;
        bool refused;
    } cases[] = {
        {"", "ALICE", 1, "alice", true},          // a name from every address, without case
        {"", "alice", 1, "anonymous", false},     // other names pass
        {"127.0.0.1", "", 1, "anonymous", true},  // every name from the address
        {"10.1.2.3", "", 1, "anonymous", false},  // another address passes
        {"", "", 1, "anonymous", true},           // both empty: everybody
        {"", "", 0, "anonymous", false},          // a disabled rule refuses nobody
        {"", "ghostuser", 1, "ghostuser", true},  // refused before the account check
    };
    // Each case replaces the whole block list with one rule, so the rule under test is always
    // entry 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "/" + c.user + " -> " + c.loginAs);
        // Clearing and adding run under the list's lock as one step.
        records::blockList.WithLocked([&](records::TimedRecordList& l) {
            l.Clear();
            l.PutBlock(c.host, c.user, c.flag);
        });
        // These counts are taken before the login, so only this case's refresh and login record
        // are measured.
        const int blockRefreshes = ui_.blockRefreshes.load();
        const auto before = LogOfKind(records::kKindLogin).size();
        const auto results = Ftp(std::string("login ") + c.loginAs + " pw\n");
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(Code(results[0]), c.refused ? "530" : "230");
        const auto rule = records::blockList.Snapshot().at(0);
        EXPECT_EQ(rule.time.year != 0, c.refused) << "the refusing rule gets a time stamp";
        // A rule that refuses gets exactly one block-page refresh; a rule that lets the login
        // through gets none.
        EXPECT_EQ(ui_.blockRefreshes.load() - blockRefreshes, c.refused ? 1 : 0);
        const auto logins = LogOfKind(records::kKindLogin);
        ASSERT_EQ(logins.size(), before + 1);
        EXPECT_EQ(logins.back().detail == "Blocked", c.refused);
    }
}

TEST_F(Login, FirstMatchingRuleIsStampedOnly) {
    // Both rules match an anonymous login from 127.0.0.1. With the list sorted by host, only the
    // first entry of the snapshot is expected to get a time stamp.
    records::blockList.WithLocked([](records::TimedRecordList& l) {
        l.sortKey = records::kSortByHost;
        l.PutBlock("", "anonymous", 1);
        l.PutBlock("127.0.0.1", "", 1);
    });
    Ftp("login anonymous x\n");
    const auto rules = records::blockList.Snapshot();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_NE(rules[0].time.year, 0);
    EXPECT_EQ(rules[1].time.year, 0);
}

TEST_F(Login, CheckAccountComparesExactly) {
    // The anonymous name in any case gives 0 with any password. A matching name with the exact
    // password gives the index FindAccount returns. Anything else gives -1.
    EXPECT_EQ(CheckAccount("Anonymous", "anything"), 0);
    EXPECT_EQ(CheckAccount("alice", "Secret"), FindAccount("ALICE"));
    EXPECT_EQ(CheckAccount("alice", "SECRET"), -1);
    EXPECT_EQ(CheckAccount("bob", ""), -1);
}

// Guessing from one address bans it through the block list with the mark of
// an automatic ban; lifting it by hand lets the address in again, and such
// bans never reach the block file.
TEST_F(Login, FailedLoginsFromOneAddressAreBanned) {
    // The overrides are set, the service is restarted and the overrides are cleared. The running
    // service is still expected to ban, so it keeps what it read at start. throttleLoopback
    // matters because every client here connects from 127.0.0.1.
    config::ProtectionOverrides protection;
    protection.throttleLoopback = true;
    protection.banAfter = 2;
    protection.banMinutes = 5;
    config::SetProtectionOverrides(protection);
    service_->Stop();
    service_->Start(0, 20);
    // A restart binds a new free port, so port_ must be read again for Ftp to reach the service.
    port_ = service_->ListeningPort();
    config::SetProtectionOverrides({});

    // Two wrong passwords reach banAfter. The third step, a fresh connection, is answered with 421
    // straight away.
    const auto results = Ftp("login alice wrong\nlogin alice wrong\nconnect\n");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], "421 Too many failed logins from your address, try later.");
    const auto entries = records::blockList.Snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].host, "127.0.0.1");
    EXPECT_EQ(entries[0].flag, records::kBlockAutomatic);
    // The entry holds the time the ban ends, about five minutes ahead. Truncating to whole minutes
    // turns 4 min 59.9 s into 4.
    const auto minutesLeft = std::chrono::duration_cast<std::chrono::minutes>(platform::ToSystemClock(entries[0].time) -
                                                                              std::chrono::system_clock::now());
    EXPECT_EQ(minutesLeft.count(), 4) << "the entry holds when the ban ends";
    EXPECT_GE(ui_.blockRefreshes.load(), 1);

    // Lifting the ban by address removes the entry, and the correct password is then accepted.
    service_->LiftBan("127.0.0.1");
    EXPECT_EQ(records::blockList.Snapshot().size(), 0u);
    EXPECT_EQ(Code(Ftp("login alice Secret\n").at(0)), "230");

    // An automatic ban never reaches the block file.
    config::ProtectionOverrides again = protection;
    // The ban is repeated, then the block file is saved and read back. Memory holds one automatic
    // entry, and the reloaded list holds none.
    config::SetProtectionOverrides(again);
    service_->Stop();
    service_->Start(0, 20);
    port_ = service_->ListeningPort();
    config::SetProtectionOverrides({});
    Ftp("login alice wrong\nlogin alice wrong\n");
    ASSERT_EQ(records::blockList.Snapshot().size(), 1u);
    // After the move, service_ is left empty.
    SaveInOrder(std::move(service_));
    records::blockList.WithLocked([](records::TimedRecordList& list) {
        list.Clear();
        list.LoadFromFile(records::BlockFilePath());
    });
    EXPECT_EQ(records::blockList.Snapshot().size(), 0u);
}

}  // namespace
}  // namespace corvane::session::testing
