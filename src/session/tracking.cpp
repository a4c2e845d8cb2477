/*
 * Builds the active-connections rows from the server's live sessions, logs a disconnect record,
 * and closes every session of one address. ActiveRows counts sessions per address, ignoring case.
 * Under the last-connections lock it keeps only the addresses found there and copies their folder.
 * It sorts by folder text or by address only after that lock is released.
 */
#include "session/tracking.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "config/current_settings.h"
#include "config/settings.h"
#include "platform/ascii.h"
#include "platform/endpoint.h"
#include "platform/text.h"
#include "records/access_log.h"
#include "records/record_lists.h"

namespace corvane::session {

namespace {

// Distinct addresses (without case) with their session counts, in the
// order the sessions were first seen.
std::vector<ActiveConnectionRow> CountAddresses(const ftp::Server& server) {
    std::vector<ActiveConnectionRow> rows;
    for (const ftp::SessionInfo& info : server.Sessions()) {
        const std::string host = info.peer.HostText();
        // Hosts that differ only in ASCII letter case share one row, which keeps the spelling seen
        // first.
        auto same = [&](const ActiveConnectionRow& row) { return platform::EqualsAsciiNoCase(row.host, host); };
        auto it = std::find_if(rows.begin(), rows.end(), same);
        if (it == rows.end()) {
            // A new host starts with count 1 and an empty folder, which ActiveRows fills in later.
            rows.push_back({host, {}, 1});
        } else {
            ++it->count;
        }
    }
    return rows;
}

// Where an address sorts: IPv4 (an IPv4 client on IPv6 included) before
// IPv6, each by its bytes.
std::pair<bool, std::array<std::uint8_t, 16>> AddressKey(const platform::Endpoint& address) {
    // The endpoint's host text is parsed again to get the form it is ranked by. When that text
    // does not parse, the endpoint itself is ranked.
    const platform::Endpoint host = platform::Endpoint::Parse(address.HostText()).value_or(address);
    // The pair compares the family flag first, and false sorts before true, so every IPv4 key is
    // smaller than every IPv6 key. Ties fall to the 16 bytes.
    return {host.IsV6(), host.Bytes()};
}

// Hosts in address order; a text that is no address comes before every
// address, by text.
int CompareHosts(const std::string& a, const std::string& b) {
    const auto x = a.empty() ? std::nullopt : platform::Endpoint::Parse(a);
    const auto y = b.empty() ? std::nullopt : platform::Endpoint::Parse(b);
    if (!x || !y) {
        // Exactly one side parsed, and it counts as larger, so a non-address (the empty text
        // included) sorts first.
        if (x.has_value() != y.has_value()) return x ? 1 : -1;
        return platform::CompareNoCase(a, b);
    }
    const auto keyA = AddressKey(*x);
    const auto keyB = AddressKey(*y);
    return keyA < keyB ? -1 : (keyB < keyA ? 1 : 0);
}

}  // namespace

void Disconnect(UiBridge& ui, Session& session) {
    ui.ScheduleConnectionPagesRefresh();
    // The settings are read at each disconnect, so the record goes to whichever access log file is
    // set at that moment.
    const config::Settings settings = config::CurrentSettings();
    records::AppendAccessRecord(config::AccessLogFile(settings),
                                records::MakeAccessRecord(records::kKindDisconnect, session.PeerAddress(), {}, {}, {}));
}

std::vector<ActiveConnectionRow> ActiveRows(const ftp::Server& server, bool sortByFolder, bool descending) {
    std::vector<ActiveConnectionRow> rows = CountAddresses(server);
    // Rows without an entry in the last connections are dropped, and the rest take that entry's
    // folder. The lock covers only this pass.
    records::lastConnections.WithLocked([&rows](records::TimedRecordList& list) {
        std::erase_if(rows, [&list](ActiveConnectionRow& row) {
            const int index = list.IndexOf(row.host);
            if (index < 0) return true;
            row.folder = list.At(static_cast<std::size_t>(index)).folder;
            return false;
        });
    });
    // The sort is stable, and only order > 0 counts as less when descending, so rows with equal
    // keys, such as two hosts with one folder, keep first-seen order either way.
    std::stable_sort(rows.begin(), rows.end(), [&](const ActiveConnectionRow& a, const ActiveConnectionRow& b) {
        const int order = sortByFolder ? platform::CompareNoCase(a.folder, b.folder) : CompareHosts(a.host, b.host);
        return descending ? order > 0 : order < 0;
    });
    return rows;
}

int KickAddress(const ftp::Server& server, const std::string& host) {
    // Built once and sent by every kick.
    static const ftp::Reply kTerminate(501, "Terminate by server");
    int closed = 0;
    server.ForEachSession([&](Session& session) {
        if (!platform::EqualsAsciiNoCase(session.PeerAddress(), host)) return;
        session.Close(kTerminate);
        ++closed;
    });
    return closed;
}

}  // namespace corvane::session
