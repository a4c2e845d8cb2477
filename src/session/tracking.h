#pragma once
// Session tracking: the end of a session, the data behind the active
// connections page, and the kick of a client address.
//
// Threads: Disconnect runs on the ending session's thread; ActiveRows and
// KickAddress on any thread (the main thread in practice). The engine's
// session list lock and the last-connections lock are never held together.

#include <string>
#include <vector>

#include "ftp/server.h"
#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

// Records the end of the session and asks for a redraw shortly after.
void Disconnect(UiBridge& ui, Session& session);

// One row per distinct client address among the live sessions that has an
// entry in the last connections: its folder there and its session count.
std::vector<ActiveConnectionRow> ActiveRows(const ftp::Server& server, bool sortByFolder, bool descending);

// Tells every session of `host` (without case) "501 Terminate by server" and
// closes its sockets; the sessions then end through the engine. Returns how
// many were closed.
int KickAddress(const ftp::Server& server, const std::string& host);

}  // namespace corvane::session
