#pragma once
// Login and admission: the answer to PASS. Three gates in a fixed order:
// the switch that refuses the anonymous account, the enabled block rules,
// then the account's password.
//
// Threads: session threads, several at once.

#include <string>
#include <string_view>

#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

// Index of the first account named `userName` (without case), or -1.
int FindAccount(std::string_view userName);

// The account's index when `userName` names one and the password matches
// exactly (the account "anonymous" takes any password), else -1.
int CheckAccount(std::string_view userName, std::string_view password);

// PASS for a named user: true admits the client.
bool UserLogin(UiBridge& ui, Session& session, const std::string& userName, const std::string& password);

}  // namespace corvane::session
