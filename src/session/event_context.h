#pragma once
// What every event handler works with: the session, the user interface
// bridge and one snapshot of the settings taken when the event began, plus
// the steps the handlers share (access records, the last-connections touch,
// balloons).
//
// Threads: made and used on one session thread for one event.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "config/current_settings.h"
#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

class EventContext {
public:
    EventContext(UiBridge& ui, Session& session)
        : ui(ui), session(session), settings(config::CurrentSettings()), user(session.UserName()) {}

    UiBridge& ui;
    Session& session;
    const config::Settings settings;
    const std::string user;

    const std::string& PeerIP() const { return session.PeerAddress(); }

    // Appends an access record for this client and user.
    void Record(std::int32_t kind, std::string path, std::string detail) const;
    // Same, with another user text (a refused login records the name sent).
    void RecordAs(std::int32_t kind, std::string userText, std::string path, std::string detail) const;

    // The client's last folder becomes `folder`; the pages are redrawn.
    void TouchLastConnection(std::string_view folder) const;

    // Shows a balloon whose text is "<title>:" followed by one line
    // "<label> - <value>" per pair.
    void Balloon(int timeoutMs, std::string_view titleKey,
                 std::initializer_list<std::pair<std::string_view, std::string>> lines) const;
};

}  // namespace corvane::session
