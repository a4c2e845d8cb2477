/*
 * PASS is answered here with three checks in turn, and each refusal writes its own access record
 * and ends the login. The anonymous switch is checked first, then the block rules, then the
 * password. Only a login that passes all three reaches Admit. Admit sets the folder, shows the
 * balloon, updates the last connections, logs the login and asks for a redraw.
 */
#include "session/login.h"

#include "accounts/account_table.h"
#include "config/settings.h"
#include "platform/local_time.h"
#include "platform/text.h"
#include "records/access_log.h"
#include "records/record_lists.h"
#include "session/bans.h"
#include "session/event_context.h"

namespace corvane::session {

namespace {

constexpr std::string_view kAnonymous = "anonymous";
constexpr const char* kBlocked = "Blocked";
constexpr const char* kFailed = "Failed";

bool IsAnonymous(std::string_view userName) { return platform::EqualsNoCase(userName, kAnonymous); }

// Finds the first enabled rule matching the client and stamps it, in one
// hold of the block list's lock. An automatic ban keeps the time it ends
// and no longer counts once that has passed.
bool BlockedByRule(const std::string& peerIP, std::string_view userName) {
    // Ended bans are dropped first, so an expired automatic ban can never match below.
    DropEndedBans();
    return records::blockList.WithLocked([&](records::TimedRecordList& list) {
        const int rule = list.FindBlockingRule(peerIP, userName);
        if (rule < 0) return false;
        // Only the owner's rules get the current time; an automatic ban keeps the time it ends.
        if (list.At(static_cast<std::size_t>(rule)).flag != records::kBlockAutomatic)
            list.SetTime(rule, platform::CurrentClock().Now());
        return true;
    });
}

void ShowLoginBalloon(const EventContext& event, const std::string& userName, const std::string& password) {
    // The password appears in the balloon only for the anonymous account; named accounts never
    // show theirs.
    if (IsAnonymous(userName)) {
        event.Balloon(5000, "msgConnected",
                      {{"msgIP", event.PeerIP()}, {"msgUsername", userName}, {"msgPassword", password}});
    } else {
        event.Balloon(5000, "msgConnected", {{"msgIP", event.PeerIP()}, {"msgUsername", userName}});
    }
}

void Admit(const EventContext& event, const std::string& userName, const std::string& password) {
    // An empty folder becomes "/" before it is recorded, so the last connections and the log never
    // hold an empty folder.
    if (event.session.WorkingDir().empty()) event.session.SetWorkingDir("/");
    const std::string workingDir = event.session.WorkingDir();
    if (config::On(event.settings.showConnectBalloon)) ShowLoginBalloon(event, userName, password);
    records::lastConnections.Touch(event.PeerIP(), userName, workingDir);
    event.RecordAs(records::kKindLogin, userName, workingDir, userName);
    event.ui.RequestConnectionPagesRefresh();
}

}  // namespace

int FindAccount(std::string_view userName) { return accounts::Accounts().FindAccount(userName); }

int CheckAccount(std::string_view userName, std::string_view password) {
    int index = -1;
    // index serves only as a flag set inside the read callback. The anonymous account passes
    // whatever the password.
    accounts::Accounts().ReadAccount(userName, [&](const accounts::Account& account) {
        if (IsAnonymous(userName) || account.password == password) index = 0;
    });
    // The real index comes from a second lookup once the read has returned.
    return index < 0 ? -1 : FindAccount(userName);
}

bool UserLogin(UiBridge& ui, Session& session, const std::string& userName, const std::string& password) {
    const EventContext event(ui, session);
    // This check runs before the block rules, so a refused anonymous login neither stamps a rule
    // nor redraws the block page.
    if (config::On(event.settings.blockAnonymous) && IsAnonymous(userName)) {
        event.RecordAs(records::kKindLogin, userName, session.WorkingDir(), kBlocked);
        return false;
    }
    if (BlockedByRule(event.PeerIP(), userName)) {
        event.RecordAs(records::kKindLogin, userName, session.WorkingDir(), kBlocked);
        ui.RequestBlockPageRefresh();
        return false;
    }
    // A wrong password is logged as a failed login, not a blocked one, and nothing is redrawn.
    if (CheckAccount(userName, password) < 0) {
        event.RecordAs(records::kKindLoginFailed, userName, session.WorkingDir(), kFailed);
        return false;
    }
    Admit(event, userName, password);
    return true;
}

}  // namespace corvane::session
