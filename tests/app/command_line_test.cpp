/*
 * Tests how the command line is parsed into a CommandLine and how its leftover switches are
 * walked. Option names match without case, and the last value given wins. A missing, empty or
 * malformed value makes the action kError, with an error message naming the option. Arguments that
 * are not options, such as "/add" and its folder, are kept in order as switches. WalkSwitches is
 * driven through fake add and remove callbacks, which record each call and accept only the folders
 * listed for the case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

using corvane::app::CommandLine;
using corvane::app::ParseCommandLine;
using Action = CommandLine::Action;
namespace config = corvane::config;

namespace {

// One expected parse. The fields after action are checked only when the action is not kError.
struct ParseCase {
    std::vector<std::string> args;
    Action action;
    bool headless;
    std::string dataDir;
    // Compared through port.value_or(-1), so -1 stands for "no --port given", distinct from a real
    // port 0.
    int port;  // -1: no override
    std::vector<std::string> switches;
};

}  // namespace

// The port must be a plain decimal in 0..65535. "--help" ends the result as kHelp even with an
// unknown option after it, and "--headless" given before it still counts.
TEST(CommandLine, ParsesOptionsWithoutCaseAndLeavesTheRestForTheSwitches) {
    const std::vector<ParseCase> cases = {
        {{}, Action::kRun, false, "", -1, {}},
        {{"--headless", "--data-dir", "/d", "--port", "2121"}, Action::kRun, true, "/d", 2121, {}},
        {{"--HEADLESS", "--Data-Dir", "/d", "--PORT", "0"}, Action::kRun, true, "/d", 0, {}},
        {{"/add", "/srv/m", "--headless", "/DELETE", "/x"},
         Action::kRun,
         true,
         "",
         -1,
         {"/add", "/srv/m", "/DELETE", "/x"}},
        {{"--port", "21", "--port", "0"}, Action::kRun, false, "", 0, {}},  // the last one counts
        {{"--headless", "--help", "--bogus"}, Action::kHelp, true, "", -1, {}},
        {{"--Version"}, Action::kVersion, false, "", -1, {}},
        {{"--port", "65536"}, Action::kError, false, "", -1, {}},
        {{"--port", "-1"}, Action::kError, false, "", -1, {}},
        {{"--port", "21x"}, Action::kError, false, "", -1, {}},
        {{"--port"}, Action::kError, false, "", -1, {}},
        {{"--data-dir"}, Action::kError, false, "", -1, {}},
        {{"--data-dir", ""}, Action::kError, false, "", -1, {}},
        {{"--unknown"}, Action::kError, false, "", -1, {}},
    };
    for (const ParseCase& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action) << shown;
        // For a refused line, only a non-empty message is required; the other fields are not
        // checked.
        if (c.action == Action::kError) {
            EXPECT_FALSE(cl.error.empty()) << shown;
            continue;
        }
        EXPECT_EQ(cl.headless, c.headless) << shown;
        EXPECT_EQ(cl.dataDir, c.dataDir) << shown;
        EXPECT_EQ(cl.port.value_or(-1), c.port) << shown;
        EXPECT_EQ(cl.switches, c.switches) << shown;
    }
}

// A value of 0 is accepted for each numeric option, and --throttle-loopback takes no value.
TEST(CommandLine, ProtectionOptionsOverrideForTheRun) {
    const CommandLine cl = ParseCommandLine({"--BAN-AFTER", "3", "--ban-minutes", "0", "--max-per-address", "7",
                                             "--throttle-loopback", "--login-timeout", "15", "--idle-timeout", "0"});
    ASSERT_EQ(cl.action, Action::kRun) << cl.error;
    EXPECT_EQ(cl.protection.banAfter, 3);
    EXPECT_EQ(cl.protection.banMinutes, 0);
    EXPECT_EQ(cl.protection.maxPerAddress, 7);
    EXPECT_EQ(cl.protection.throttleLoopback, true);
    EXPECT_EQ(cl.protection.loginTimeoutSeconds, 15);
    EXPECT_EQ(cl.protection.idleTimeoutSeconds, 0);
    const CommandLine none = ParseCommandLine({"--headless"});
    // Each of these fields reads as false when its option is absent.
    EXPECT_FALSE(none.protection.banAfter || none.protection.throttleLoopback || none.protection.idleTimeoutSeconds);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--ban-after"}, {"--ban-after", "-1"}, {"--max-per-address", "x"}, {"--idle-timeout", "99999999999"}}) {
        const CommandLine refused = ParseCommandLine(bad);
        EXPECT_EQ(refused.action, Action::kError) << bad[0];
        EXPECT_NE(refused.error.find(bad[0]), std::string::npos) << refused.error;
    }
}

TEST(CommandLine, NetworkOptionsOverrideForTheRun) {
    // --listen can be repeated and collects its addresses in order, mixing IPv4 and IPv6.
    const CommandLine cl = ParseCommandLine({"--listen", "127.0.0.1", "--LISTEN", "::1", "--passive-ports",
                                             "50000-50010", "--passive-address", "203.0.113.7"});
    ASSERT_EQ(cl.action, Action::kRun) << cl.error;
    EXPECT_EQ(cl.network.listenAddresses, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(cl.network.passivePorts, (config::PortRange{50000, 50010}));
    EXPECT_EQ(cl.network.passiveAddress, "203.0.113.7");
    // An empty passive address gives detection back for the run.
    EXPECT_EQ(ParseCommandLine({"--passive-address", ""}).network.passiveAddress, "");
    // Refused: host names, a bracketed address, an empty --listen, a reversed range, a range
    // starting at 0, a single port, an empty range, and an IPv6 or host-name passive address.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--listen"},
                                               {"--listen", "example.org"},
                                               {"--listen", "[::1]"},
                                               {"--listen", ""},
                                               {"--passive-ports", "50010-50000"},
                                               {"--passive-ports", "0-10"},
                                               {"--passive-ports", "50000"},
                                               {"--passive-ports", ""},
                                               {"--passive-address", "::1"},
                                               {"--passive-address", "host.example"}}) {
        const CommandLine refused = ParseCommandLine(bad);
        EXPECT_EQ(refused.action, Action::kError) << bad.back();
        EXPECT_NE(refused.error.find(bad[0]), std::string::npos) << refused.error;
    }
}

// When --stats is the first argument, every argument, including --stats itself, is passed on
// untouched in statsArgs, and "--data-dir" is not parsed. Anywhere later, --stats is an error.
TEST(CommandLine, StatsTakesEveryArgumentWhenItComesFirst) {
    const CommandLine stats = ParseCommandLine({"--STATS", "hosts", "--data-dir", "/d"});
    EXPECT_EQ(stats.action, Action::kStats);
    EXPECT_EQ(stats.statsArgs, (std::vector<std::string>{"--STATS", "hosts", "--data-dir", "/d"}));
    EXPECT_EQ(ParseCommandLine({"--headless", "--stats"}).action, Action::kError);
}

TEST(CommandLine, SwitchWalk) {
    // One walk over a switch list and what it must produce.
    struct WalkCase {
        std::vector<std::string> switches;
        std::vector<std::string> folderExists;  // what add/remove accept
        std::vector<std::string> calls;         // expected, in order
        // workDone is set only when a callback accepted its folder; endAfter is set only by an
        // accepted /DELETE.
        bool workDone;
        bool endAfter;
    };
    const std::vector<WalkCase> cases = {
        {{"/ADD", "/m"}, {"/m"}, {"add /m"}, true, false},
        {{"/add", "/m"}, {"/m"}, {"add /m"}, true, false},
        {{"/ADD"}, {}, {}, false, false},                      // a lone switch is ignored
        {{"/m", "/ADD"}, {}, {}, false, false},                // also as the last argument
        {{"/ADD", "/gone"}, {}, {"add /gone"}, false, false},  // refused: nothing done
        {{"/Delete", "/m"}, {"/m"}, {"remove /m"}, true, true},
        {{"/DELETE", "/none"}, {}, {"remove /none"}, false, false},
        {{"x", "/ADD", "/a", "/DELETE", "/b"}, {"/a", "/b"}, {"add /a", "remove /b"}, true, true},
        // A folder taken by /ADD is stepped over, even when it reads as a switch;
        // a refused one is not.
        {{"/ADD", "/ADD", "/m"}, {"/ADD"}, {"add /ADD"}, true, false},
        {{"/ADD", "/ADD", "/m"}, {"/m"}, {"add /ADD", "add /m"}, true, false},
    };
    for (const WalkCase& c : cases) {
        std::vector<std::string> calls;
        // Both fakes record the call and then accept only the folders listed in folderExists.
        auto accepts = [&](const std::string& f) {
            return std::find(c.folderExists.begin(), c.folderExists.end(), f) != c.folderExists.end();
        };
        corvane::app::SwitchActions actions;
        actions.add = [&](const std::string& f) {
            calls.push_back("add " + f);
            return accepts(f);
        };
        actions.remove = [&](const std::string& f) {
            calls.push_back("remove " + f);
            return accepts(f);
        };
        // The outcome is checked alongside the exact sequence of calls.
        const corvane::app::SwitchOutcome outcome = corvane::app::WalkSwitches(c.switches, actions);
        std::string shown;
        for (const auto& a : c.switches) shown += a + " ";
        EXPECT_EQ(calls, c.calls) << shown;
        EXPECT_EQ(outcome.workDone, c.workDone) << shown;
        EXPECT_EQ(outcome.endAfterSwitches, c.endAfter) << shown;
    }
}
