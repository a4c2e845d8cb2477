#pragma once
// The FTP commands: the one check that runs before every command, and the
// work of each. Runs on the session thread of the client concerned.

#include <string_view>

#include "ftp/command_table.h"

namespace corvane::ftp {

class Server;
class Session;

struct Commands {
    // Checks the command against its table entry, runs it and sends its
    // reply; closes the connection after a command that closes it.
    static void Execute(Server& server, Session& session, const CommandSpec& entry, std::string_view argument);
};

}  // namespace corvane::ftp
