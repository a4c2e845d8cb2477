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
    // Runs the TLS handshake on the session's control connection and puts
    // the encryption under it (AUTH TLS, an implicit TLS port). False when
    // it failed: the connection is then closed and the failure reported.
    static bool SecureControl(Server& server, Session& session);
};

}  // namespace corvane::ftp
