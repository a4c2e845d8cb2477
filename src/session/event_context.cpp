/*
 * Reports session events: appends access records to the configured log, touches the
 * last-connections list, and shows balloon notices, all keyed by the session's peer address.
 */
#include "session/event_context.h"

#include "config/language.h"
#include "config/settings.h"
#include "records/access_log.h"
#include "records/record_lists.h"

namespace corvane::session {

void EventContext::Record(std::int32_t kind, std::string path, std::string detail) const {
    // Records under the session's own user; RecordAs takes another user text.
    RecordAs(kind, user, std::move(path), std::move(detail));
}

void EventContext::RecordAs(std::int32_t kind, std::string userText, std::string path, std::string detail) const {
    records::AppendAccessRecord(
        config::AccessLogFile(settings),
        records::MakeAccessRecord(kind, PeerIP(), std::move(userText), std::move(path), std::move(detail)));
}

void EventContext::TouchLastConnection(std::string_view folder) const {
    records::lastConnections.Touch(PeerIP(), user, folder);
    // Touch has already released the list's mutex, so the redraw request runs with no list lock
    // held.
    ui.RequestConnectionPagesRefresh();
}

void EventContext::Balloon(int timeoutMs, std::string_view titleKey,
                           std::initializer_list<std::pair<std::string_view, std::string>> lines) const {
    // Builds, for example, "Title:\nLabel - value" with one line per pair.
    std::string text = config::Text(titleKey) + ":";
    for (const auto& [labelKey, value] : lines) text += "\n" + config::Text(labelKey) + " - " + value;
    ui.ShowBalloon(timeoutMs, text);
}

}  // namespace corvane::session
