// Login and admission through a real client: the anonymous switch, block
// rules by address and by name, exact passwords, and what an admitted or
// refused login leaves behind.

#include "session/login.h"
#include "session_fixture.h"

namespace corvane::session::testing {
namespace {

using Login = SessionTest;

std::string Code(const std::string& reply) { return reply.substr(0, 3); }

TEST_F(Login, PasswordsAreExactAndAnonymousTakesAny) {
    struct Case {
        const char* user;
        const char* password;
        const char* code;
    } cases[] = {
        {"anonymous", "", "230"},        {"ANONYMOUS", "whatever", "230"}, {"alice", "Secret", "230"},
        {"ALICE", "Secret", "230"},      {"alice", "secret", "530"},       {"alice", "Secret ", "530"},
        {"alice", "", "530"},            {"nobody", "Secret", "530"},      {"ftp", "x@y", "530"},
    };
    std::string steps;
    for (const Case& c : cases) steps += std::string("connect\nlogin ") + c.user + " " + c.password + "\n";
    const auto results = Ftp(steps);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Code(results[2 * i + 1]), cases[i].code) << cases[i].user << " / " << cases[i].password;
    }
    // Wrong names and passwords leave no trace; each admitted login one record.
    const auto logins = LogOfKind(records::kKindLogin);
    ASSERT_EQ(logins.size(), 4u);
    EXPECT_EQ(logins[0].user, "anonymous");
    EXPECT_EQ(logins[0].path, "/");
    EXPECT_EQ(logins[0].detail, "anonymous");
    EXPECT_EQ(logins[1].detail, "ANONYMOUS");
    EXPECT_EQ(logins[0].host, "127.0.0.1");
}

TEST_F(Login, AdmittedLoginTouchesLastConnectionsAndShowsBalloon) {
    ChangeSettings([](config::Settings& s) { s.showConnectBalloon = 1; });
    Ftp("login anonymous me@home\nconnect\nlogin alice Secret\n");
    const auto balloons = ui_.Balloons();
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[0].first, 5000);
    EXPECT_EQ(balloons[0].second, "Incoming connection:\nIP - 127.0.0.1\nUsername - anonymous\nPassword - me@home");
    EXPECT_EQ(balloons[1].second, "Incoming connection:\nIP - 127.0.0.1\nUsername - alice");
    const auto last = records::LastConnections.Snapshot();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].Host, "127.0.0.1");
    EXPECT_EQ(last[0].User, "alice");
    EXPECT_EQ(last[0].Folder, "/");
    EXPECT_GE(ui_.refreshes.load(), 2);
}

TEST_F(Login, BlockAnonymousRefusesTheNameInAnyCaseAndRecordsIt) {
    ChangeSettings([](config::Settings& s) { s.blockAnonymous = 1; });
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
        {"", "ALICE", 1, "alice", true},           // a name from every address, without case
        {"", "alice", 1, "anonymous", false},      // other names pass
        {"127.0.0.1", "", 1, "anonymous", true},   // every name from the address
        {"10.1.2.3", "", 1, "anonymous", false},   // another address passes
        {"", "", 1, "anonymous", true},            // both empty: everybody
        {"", "", 0, "anonymous", false},           // a disabled rule refuses nobody
        {"", "ghostuser", 1, "ghostuser", true},   // refused before the account check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "/" + c.user + " -> " + c.loginAs);
        records::BlockList.WithLocked([&](records::TimedRecordList& l) {
            l.Clear();
            l.PutBlock(c.host, c.user, c.flag);
        });
        const int blockRefreshes = ui_.blockRefreshes.load();
        const auto before = LogOfKind(records::kKindLogin).size();
        const auto results = Ftp(std::string("login ") + c.loginAs + " pw\n");
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(Code(results[0]), c.refused ? "530" : "230");
        const auto rule = records::BlockList.Snapshot().at(0);
        EXPECT_EQ(rule.Time.year != 0, c.refused) << "the refusing rule gets a time stamp";
        EXPECT_EQ(ui_.blockRefreshes.load() - blockRefreshes, c.refused ? 1 : 0);
        const auto logins = LogOfKind(records::kKindLogin);
        ASSERT_EQ(logins.size(), before + 1);
        EXPECT_EQ(logins.back().detail == "Blocked", c.refused);
    }
}

TEST_F(Login, FirstMatchingRuleIsStampedOnly) {
    records::BlockList.WithLocked([](records::TimedRecordList& l) {
        l.SortKey = records::kSortByHost;
        l.PutBlock("", "anonymous", 1);
        l.PutBlock("127.0.0.1", "", 1);
    });
    Ftp("login anonymous x\n");
    const auto rules = records::BlockList.Snapshot();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_NE(rules[0].Time.year, 0);
    EXPECT_EQ(rules[1].Time.year, 0);
}

TEST_F(Login, CheckAccountComparesExactly) {
    EXPECT_EQ(CheckAccount("Anonymous", "anything"), 0);
    EXPECT_EQ(CheckAccount("alice", "Secret"), FindAccount("ALICE"));
    EXPECT_EQ(CheckAccount("alice", "SECRET"), -1);
    EXPECT_EQ(CheckAccount("bob", ""), -1);
}

}  // namespace
}  // namespace corvane::session::testing
