#pragma once
// Where the server listens and how it sets up passive data connections: the
// addresses to listen on, the ports PASV and EPSV may take, and the address
// PASV announces (for a server behind NAT, whose clients cannot reach the
// address they connected to directly).
//
// They live beside the fixed settings record, in "network.ini" of the data
// folder (section [Network]; a missing or unreadable key keeps its
// default), can be overridden for one run from the command line, and are
// edited on the Options page. The record itself never changes for them.
//
//   [Network]
//   Listen=0.0.0.0, ::          (empty: every IPv4 and IPv6 address)
//   PassivePorts=50000-50100    (empty: any free port)
//   PassiveAddress=203.0.113.7  (empty: the address the client reached)
//
// Threads: the current values are guarded by their own lock; any thread
// may read or set them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::config {

struct PortRange {
    std::uint16_t first = 0;  // 0 and 0: any free port
    std::uint16_t last = 0;

    bool Any() const { return first == 0; }
    bool operator==(const PortRange&) const = default;
};

struct Network {
    std::vector<std::string> listenAddresses;  // numeric IPv4 or IPv6; empty: all of both
    PortRange passivePorts;
    std::string passiveAddress;  // numeric IPv4; empty: the address the client reached

    bool operator==(const Network&) const = default;
};

// Values given on the command line for one run; each given one wins over
// the file.
struct NetworkOverrides {
    std::vector<std::string> listenAddresses;  // empty: not given
    std::optional<PortRange> passivePorts;
    std::optional<std::string> passiveAddress;
};

// The text forms that the file, the command line and the Options page
// share. Each parser gives nothing for a text it does not take.
// "FIRST-LAST" with 1 <= FIRST <= LAST <= 65535 (blanks around the parts
// allowed); an empty text is any port.
std::optional<PortRange> ParsePortRange(std::string_view text);
std::string PortRangeText(const PortRange& range);
// A numeric IPv4 address (PASV has no other form); empty: detect.
std::optional<std::string> ParsePassiveAddress(std::string_view text);
// One numeric IPv4 or IPv6 address, without a scope or brackets.
bool IsListenAddress(std::string_view text);
// Addresses separated by commas or blanks; an empty text is every address.
std::optional<std::vector<std::string>> ParseAddressList(std::string_view text);
std::string AddressListText(const std::vector<std::string>& addresses);

// The values of an ini text.
Network ParseNetwork(std::string_view iniText);
// The ini text that ParseNetwork reads back to `values`.
std::string NetworkIniText(const Network& values);

// "network.ini" in the data folder.
std::string NetworkFilePath();

// The values in force: the file's as last loaded or saved, with the
// command line's overrides over them.
Network CurrentNetwork();
// Reads the file (a missing one gives the defaults) and keeps its values.
void LoadNetwork(const std::string& path);
// Keeps the command line's overrides for the rest of the run.
void SetNetworkOverrides(const NetworkOverrides& overrides);
// The user's choice on the Options page: `values` are in force from now
// on, over any override, and written to `path` (owner-only, replaced
// whole). False when the file could not be written; the values are in
// force all the same.
bool UpdateNetwork(const Network& values, const std::string& path);

}  // namespace corvane::config
