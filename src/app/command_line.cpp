/*
 * Turns the program's argument list into a CommandLine and later runs the folder switches it
 * leaves over. ParseCommandLine first checks for a leading --stats, then reads each argument once,
 * in order. Words that are not "--" options are kept for the switch walk, and known options fill
 * fields or take the next argument. The first bad option ends the parse with an error result.
 * Numeric protection options come from the kLimitOptions table and are written through a member
 * pointer, so a new one needs only a table row. WalkSwitches then feeds the kept words to the /ADD
 * and /DELETE callbacks.
 */
#include "app/command_line.h"

#include <charconv>

#include "platform/ascii.h"
#include "platform/text.h"

namespace corvane::app {

namespace {

using platform::EqualsAsciiNoCase;
using platform::EqualsNoCase;

// Accepts only a whole decimal string. "21x" leaves ptr short of end, and "", "+21" (from_chars
// takes no plus sign), "-1" and "70000" are all refused, while "0" passes.
std::optional<int> ParsePort(const std::string& text) {
    int value = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > 65535) return std::nullopt;
    return value;
}

// A count or a number of seconds or minutes for a protection option.
std::optional<int> ParseLimit(const std::string& text) {
    int value = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The same checks as ParsePort with a bound of 10'000'000, so "0" passes, which the usage text
    // reads as never or no limit.
    if (ec != std::errc() || ptr != end || value < 0 || value > 10'000'000) return std::nullopt;
    return value;
}

// The protection options that take a number, and where each goes.
struct LimitOption {
    const char* name;
    // ParseCommandLine writes the parsed value through this member pointer, so a row needs no code
    // of its own.
    std::optional<int> config::ProtectionOverrides::*field;
};
constexpr LimitOption kLimitOptions[] = {
    {"--ban-after", &config::ProtectionOverrides::banAfter},
    {"--ban-minutes", &config::ProtectionOverrides::banMinutes},
    {"--max-per-address", &config::ProtectionOverrides::maxPerAddress},
    {"--login-timeout", &config::ProtectionOverrides::loginTimeoutSeconds},
    {"--idle-timeout", &config::ProtectionOverrides::idleTimeoutSeconds},
};

// A linear search with ASCII case folding, so "--Ban-After" matches. Null sends the caller to the
// unknown-option error.
const LimitOption* FindLimitOption(const std::string& arg) {
    for (const LimitOption& option : kLimitOptions) {
        if (EqualsAsciiNoCase(arg, option.name)) return &option;
    }
    return nullptr;
}

// Whatever was parsed before the fault is dropped. Only action and error carry meaning.
CommandLine Error(std::string text) {
    CommandLine cl;
    cl.action = CommandLine::Action::kError;
    cl.error = std::move(text);
    return cl;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    // --stats counts only as the first argument, and the whole list, --stats included, is passed
    // on unread. Further along it is an unknown option.
    if (!args.empty() && EqualsAsciiNoCase(args[0], "--stats")) {
        cl.action = CommandLine::Action::kStats;
        cl.statsArgs = args;
        return cl;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words under two characters or without "--", such as "/ADD", a folder or "-x", are kept
        // in order for WalkSwitches unchecked.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            cl.switches.push_back(arg);
            continue;
        }
        // Help and version return at once, so "--help --bogus" prints help, while "--bogus --help"
        // is an error.
        if (EqualsAsciiNoCase(arg, "--help")) {
            cl.action = CommandLine::Action::kHelp;
            return cl;
        }
        if (EqualsAsciiNoCase(arg, "--version")) {
            cl.action = CommandLine::Action::kVersion;
            return cl;
        }
        if (EqualsAsciiNoCase(arg, "--headless")) {
            cl.headless = true;
        } else if (EqualsAsciiNoCase(arg, "--data-dir")) {
            // The next argument is taken whatever it looks like, so "--data-dir --port" names a
            // folder "--port". Only a missing or empty one is refused.
            if (i + 1 >= args.size() || args[i + 1].empty()) return Error("--data-dir needs a folder");
            cl.dataDir = args[++i];
        } else if (EqualsAsciiNoCase(arg, "--port")) {
            if (i + 1 >= args.size()) return Error("--port needs a number");
            const std::optional<int> port = ParsePort(args[++i]);
            if (!port) return Error("--port needs a number from 0 to 65535, not '" + args[i] + "'");
            cl.port = port;
        } else if (EqualsAsciiNoCase(arg, "--listen")) {
            if (i + 1 >= args.size()) return Error("--listen needs an address");
            if (!config::IsListenAddress(args[++i]))
                return Error("--listen needs a numeric IPv4 or IPv6 address, not '" + args[i] + "'");
            cl.network.listenAddresses.push_back(args[i]);
        } else if (EqualsAsciiNoCase(arg, "--passive-ports")) {
            if (i + 1 >= args.size()) return Error("--passive-ports needs FIRST-LAST");
            const std::optional<config::PortRange> range = config::ParsePortRange(args[++i]);
            if (!range || range->Any())
                return Error("--passive-ports needs FIRST-LAST with 1 <= FIRST <= LAST <= 65535, not '" + args[i] +
                             "'");
            cl.network.passivePorts = range;
        } else if (EqualsAsciiNoCase(arg, "--passive-address")) {
            if (i + 1 >= args.size()) return Error("--passive-address needs an address");
            std::optional<std::string> address = config::ParsePassiveAddress(args[++i]);
            if (!address) return Error("--passive-address needs a numeric IPv4 address, not '" + args[i] + "'");
            cl.network.passiveAddress = std::move(address);
        } else if (EqualsAsciiNoCase(arg, "--throttle-loopback")) {
            cl.protection.throttleLoopback = true;
        } else if (const LimitOption* option = FindLimitOption(arg)) {
            const std::string name = option->name;
            if (i + 1 >= args.size()) return Error(name + " needs a number");
            const std::optional<int> value = ParseLimit(args[++i]);
            if (!value) return Error(name + " needs a number from 0 up, not '" + args[i] + "'");
            // For example, "--ban-after 5" stores 5 in protection.banAfter. A repeated option
            // keeps its last value.
            cl.protection.*(option->field) = value;
        } else {
            // This also catches a bare "--", which is two characters long and so never reaches the
            // switch list.
            return Error("unknown option '" + arg + "'");
        }
    }
    return cl;
}

std::string UsageText() {
    return "Usage: corvane-ftpserver [--headless] [--data-dir DIR] [--port N] [/ADD folder] [/DELETE folder]\n"
           "                         [--listen ADDRESS]... [--passive-ports FIRST-LAST] [--passive-address ADDRESS]\n"
           "       corvane-ftpserver --stats VIEW [options]\n"
           "       corvane-ftpserver --help | --version\n"
           "\n"
           "  --headless      run without windows (also the case without a display)\n"
           "  --data-dir DIR  keep settings, accounts, block list and access log in DIR\n"
           "  --port N        listen on port N for this run (0: a free port); not saved\n"
           "  /ADD folder     share the folder read-only through the anonymous account\n"
           "  /DELETE folder  stop sharing the folder through the anonymous account\n"
           "  --stats VIEW    print a statistics report of the access log\n"
           "\n"
           "Protection, for this run (defaults from protection.ini in the data folder):\n"
           "  --ban-after N          ban an address after N failed logins within a minute (0: never)\n"
           "  --ban-minutes M        how long a ban lasts\n"
           "  --max-per-address N    sessions one address may hold at once (0: no limit)\n"
           "  --throttle-loopback    hold clients on this machine to the same limits\n"
           "  --login-timeout S      close a client not logged in after S seconds\n"
           "  --idle-timeout S       close a logged-in client without a command for S seconds (0: never)\n"
           "\n"
           "Network, for this run (defaults from network.ini in the data folder):\n"
           "  --listen ADDRESS             listen on this IPv4 or IPv6 address; repeat for more\n"
           "                               (default: every IPv4 and IPv6 address)\n"
           "  --passive-ports FIRST-LAST   take passive data ports from this range (default: any free port)\n"
           "  --passive-address ADDRESS    announce this IPv4 address in PASV replies, e.g. behind NAT\n"
           "                               (\"\": the address the client reached, the default)\n";
}

// Reads pairs (switches[i], switches[i+1]), so a switch in the last place does nothing. It
// compares with EqualsNoCase, not the ASCII folding of the "--" options.
SwitchOutcome WalkSwitches(const std::vector<std::string>& switches, const SwitchActions& actions) {
    SwitchOutcome outcome;
    // A switch is only taken when an argument follows it.
    for (std::size_t i = 0; i + 1 < switches.size(); ++i) {
        if (EqualsNoCase(switches[i], "/ADD")) {
            // Only a successful /ADD steps over its folder. A refused one, or one without a
            // callback, leaves the folder to be read as a possible switch on the next pass.
            if (actions.add && actions.add(switches[i + 1])) {
                outcome.workDone = true;
                ++i;
            }
        }
        // This is checked on the same pass, after any ++i above, which is why the bound is tested
        // again. A /DELETE never steps over its folder.
        if (EqualsNoCase(switches[i], "/DELETE") && i + 1 < switches.size()) {
            if (actions.remove && actions.remove(switches[i + 1])) {
                outcome.workDone = true;
                // Any removal makes the run end after the saves, even when /ADD switches also
                // succeeded.
                outcome.endAfterSwitches = true;
            }
        }
    }
    return outcome;
}

}  // namespace corvane::app
