#pragma once
// The FTP command table: one constexpr entry per verb with the checks that
// run before its handler, the rule for its argument, the reply code an
// exception from the application becomes, its FEAT line and its HELP text.
// Read-only data, shared by every session thread.

#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::ftp {

enum class Command : std::uint8_t {
    kUser,
    kPass,
    kAcct,
    kCwd,
    kCdup,
    kSmnt,
    kQuit,
    kRein,
    kPort,
    kPasv,
    kType,
    kStru,
    kMode,
    kRetr,
    kStor,
    kStou,
    kAppe,
    kAllo,
    kRest,
    kRnfr,
    kRnto,
    kAbor,
    kDele,
    kRmd,
    kMkd,
    kPwd,
    kList,
    kNlst,
    kSite,
    kSyst,
    kStat,
    kHelp,
    kNoop,
    kFeat,
    kOpts,
    kOptsUtf8,
    kOptsMlst,
    kSize,
    kEpsv,
    kEprt,
    kMdtm,
    kMfmt,
    kSiteUtime,
    kMlsd,
    kMlst,
    kClnt,
};

// Checks run before every handler, as flags.
namespace check {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kLogin = 1;           // "530 Not logged in." before login
inline constexpr unsigned kDuringTransfer = 2;  // others get no answer while a transfer runs
inline constexpr unsigned kDataChannel = 4;     // "425 Use PORT or PASV first." without one
}  // namespace check

enum class Argument : std::uint8_t {
    kAny,        // anything, or nothing
    kOneLetter,  // exactly one character ("501 Syntax error ..." otherwise)
};

struct CommandSpec {
    std::string_view verb;  // may hold a blank ("OPTS UTF8")
    Command command;
    unsigned checks;
    Argument argument;
    int failureCode;           // an exception from the application becomes "<code> <message>"; 0: the session ends
    bool closes;               // the connection closes after the reply
    std::string_view feature;  // the FEAT line; empty when none
    std::string_view help;
};

// Every entry, in the order lines are matched against them.
std::span<const CommandSpec> CommandTable();

// The entry whose verb the line starts with (ASCII letters in any case),
// followed by a blank or the end of the line; `argument` then holds the
// rest after that blank, unchanged. Null when no verb matches.
const CommandSpec* FindCommand(std::string_view line, std::string_view& argument);

}  // namespace corvane::ftp
