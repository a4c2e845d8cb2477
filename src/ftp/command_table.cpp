/*
 * Holds the FTP command table as one constexpr array of CommandSpec in static storage, never
 * changed, and finds the entry for a command line. FindCommand walks the array from the front and
 * returns the first entry that fits, so a verb holding a blank must stand before the one-word verb
 * it begins with. CommandTable hands the same array to FEAT and HELP, which see the entries in
 * this order. The X aliases share the Command values of MKD, RMD, PWD and CDUP, so they run the
 * same code.
 */
#include "ftp/command_table.h"

#include <array>

#include "platform/ascii.h"

namespace corvane::ftp {
namespace {

using enum Command;
using check::kDataChannel;
using check::kDuringTransfer;
using check::kLogin;
using check::kNone;
// Used by RETR, STOR, STOU, APPE, LIST, NLST and MLSD, which need a login and a usable data
// channel. Across the table only ABOR adds kDuringTransfer and only QUIT closes. A failure code of
// 550 is set only for CWD, CDUP, XCUP, RETR, STOR, STOU and APPE; every other entry has 0.
constexpr unsigned kTransfer = kLogin | kDataChannel;
constexpr Argument kAny = Argument::kAny;
// Only STRU and MODE use kOneLetter; every other entry takes any argument or none.
constexpr Argument kLetter = Argument::kOneLetter;

// Searched in order: "OPTS UTF8" comes before OPTS, so it is answered before
// login, and "SITE UTIME" before SITE; the X forms are the old names of MKD,
// RMD, PWD and CDUP. FEAT lists the feature lines in this order.
constexpr std::array kCommands = {
    CommandSpec{"OPTS UTF8", kOptsUtf8, kNone, kAny, 0, false, "UTF8", "OPTS UTF8 ON"},
    CommandSpec{"OPTS MLST", kOptsMlst, kLogin, kAny, 0, false, "", "OPTS MLST fact;fact;..."},
    CommandSpec{"USER", kUser, kNone, kAny, 0, false, "", "USER <sp> username"},
    CommandSpec{"PASS", kPass, kNone, kAny, 0, false, "", "PASS <sp> password"},
    CommandSpec{"ACCT", kAcct, kNone, kAny, 0, false, "", "ACCT <sp> account"},
    CommandSpec{"CWD", kCwd, kLogin, kAny, 550, false, "", "CWD <sp> pathname"},
    CommandSpec{"CDUP", kCdup, kLogin, kAny, 550, false, "", "CDUP"},
    CommandSpec{"SMNT", kSmnt, kNone, kAny, 0, false, "", "SMNT <sp> pathname"},
    CommandSpec{"QUIT", kQuit, kNone, kAny, 0, true, "", "QUIT"},
    CommandSpec{"REIN", kRein, kLogin, kAny, 0, false, "", "REIN"},
    CommandSpec{"PORT", kPort, kLogin, kAny, 0, false, "", "PORT <sp> h1,h2,h3,h4,p1,p2"},
    CommandSpec{"PASV", kPasv, kLogin, kAny, 0, false, "", "PASV"},
    CommandSpec{"EPRT", kEprt, kLogin, kAny, 0, false, "EPRT", "EPRT <sp> |af|address|port|"},
    CommandSpec{"EPSV", kEpsv, kLogin, kAny, 0, false, "EPSV", "EPSV [<sp> af | ALL]"},
    CommandSpec{"TYPE", kType, kLogin, kAny, 0, false, "", "TYPE <sp> A | I"},
    CommandSpec{"STRU", kStru, kLogin, kLetter, 0, false, "", "STRU <sp> F"},
    CommandSpec{"MODE", kMode, kLogin, kLetter, 0, false, "", "MODE <sp> S"},
    CommandSpec{"RETR", kRetr, kTransfer, kAny, 550, false, "", "RETR <sp> pathname"},
    CommandSpec{"STOR", kStor, kTransfer, kAny, 550, false, "", "STOR <sp> pathname"},
    CommandSpec{"STOU", kStou, kTransfer, kAny, 550, false, "", "STOU"},
    CommandSpec{"APPE", kAppe, kTransfer, kAny, 550, false, "", "APPE <sp> pathname"},
    CommandSpec{"ALLO", kAllo, kLogin, kAny, 0, false, "", "ALLO <sp> size [<sp> R <sp> size]"},
    CommandSpec{"REST", kRest, kLogin, kAny, 0, false, "REST STREAM", "REST <sp> offset"},
    CommandSpec{"RNFR", kRnfr, kLogin, kAny, 0, false, "", "RNFR <sp> pathname"},
    CommandSpec{"RNTO", kRnto, kLogin, kAny, 0, false, "", "RNTO <sp> pathname"},
    CommandSpec{"ABOR", kAbor, kLogin | kDuringTransfer, kAny, 0, false, "", "ABOR"},
    CommandSpec{"DELE", kDele, kLogin, kAny, 0, false, "", "DELE <sp> pathname"},
    CommandSpec{"RMD", kRmd, kLogin, kAny, 0, false, "", "RMD <sp> pathname"},
    CommandSpec{"MKD", kMkd, kLogin, kAny, 0, false, "", "MKD <sp> pathname"},
    CommandSpec{"PWD", kPwd, kLogin, kAny, 0, false, "", "PWD"},
    CommandSpec{"LIST", kList, kTransfer, kAny, 0, false, "", "LIST [<sp> pathname]"},
    CommandSpec{"NLST", kNlst, kTransfer, kAny, 0, false, "", "NLST [<sp> pathname]"},
    CommandSpec{"SITE UTIME", kSiteUtime, kLogin, kAny, 0, false, "", "SITE UTIME <sp> YYYYMMDDhhmmss <sp> pathname"},
    CommandSpec{"SITE", kSite, kLogin, kAny, 0, false, "", "SITE <sp> HELP | DIRSTYLE"},
    CommandSpec{"SYST", kSyst, kLogin, kAny, 0, false, "", "SYST"},
    CommandSpec{"STAT", kStat, kLogin, kAny, 0, false, "", "STAT [<sp> pathname]"},
    CommandSpec{"HELP", kHelp, kNone, kAny, 0, false, "", "HELP [<sp> command]"},
    CommandSpec{"NOOP", kNoop, kNone, kAny, 0, false, "", "NOOP"},
    CommandSpec{"XMKD", kMkd, kLogin, kAny, 0, false, "", "XMKD <sp> pathname"},
    CommandSpec{"XRMD", kRmd, kLogin, kAny, 0, false, "", "XRMD <sp> pathname"},
    CommandSpec{"XPWD", kPwd, kLogin, kAny, 0, false, "", "XPWD"},
    CommandSpec{"XCUP", kCdup, kLogin, kAny, 550, false, "", "XCUP"},
    CommandSpec{"FEAT", kFeat, kNone, kAny, 0, false, "", "FEAT"},
    CommandSpec{"OPTS", kOpts, kLogin, kAny, 0, false, "", "OPTS <sp> option"},
    CommandSpec{"SIZE", kSize, kLogin, kAny, 0, false, "SIZE", "SIZE <sp> pathname"},
    CommandSpec{"MDTM", kMdtm, kLogin, kAny, 0, false, "MDTM", "MDTM <sp> pathname"},
    CommandSpec{"MFMT", kMfmt, kLogin, kAny, 0, false, "MFMT", "MFMT <sp> YYYYMMDDhhmmss <sp> pathname"},
    CommandSpec{"MLSD", kMlsd, kTransfer, kAny, 0, false, "", "MLSD [<sp> pathname]"},
    // The facts of the feature line follow OPTS MLST; FEAT writes them.
    CommandSpec{"MLST", kMlst, kLogin, kAny, 0, false, "MLST", "MLST [<sp> pathname]"},
    CommandSpec{"CLNT", kClnt, kNone, kAny, 0, false, "", "CLNT <sp> client name"},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const CommandSpec> CommandTable() { return kCommands; }

const CommandSpec* FindCommand(std::string_view line, std::string_view& argument) {
    for (const CommandSpec& entry : kCommands) {
        const std::size_t length = entry.verb.size();
        // Lines shorter than the verb are skipped before the prefix is compared, with ASCII case
        // ignored.
        if (line.size() < length || !platform::EqualsAsciiNoCase(line.substr(0, length), entry.verb)) continue;
        // The line is the verb alone: "pwd" matches PWD with an empty argument.
        if (line.size() == length) {
            argument = {};
            return &entry;
        }
        // Exactly one blank is dropped and the rest is kept as is, so "STOR  a" gives " a". Any
        // other character after the verb passes the line on to later entries: "SITE UTIMEX" fails
        // SITE UTIME and falls to SITE with the argument "UTIMEX", while "LISTX" matches nothing.
        if (line[length] == ' ') {
            argument = line.substr(length + 1);
            return &entry;
        }
    }
    // Null also for an empty line, since every verb is longer than it.
    return nullptr;
}

}  // namespace corvane::ftp
