/*
 * Reads, writes and serves the [Network] settings. ParseNetwork turns ini text into a Network,
 * keeping the default of each field whose value does not parse, and NetworkIniText writes the same
 * three keys back. The file's values and the overrides live in module state under one mutex.
 * CurrentNetwork merges them on each call, with an override winning field by field. LoadNetwork
 * replaces only the file's values, while UpdateNetwork replaces them, clears every override and
 * then writes the file.
 */
#include "config/network.h"

#include <charconv>
#include <mutex>

#include "platform/data_folder.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace corvane::config {

namespace {

constexpr std::string_view kSection = "Network";

std::mutex lock;
Network fromFile;
// An empty listenAddresses means no override; the other two fields override only when set.
NetworkOverrides overrides;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    text = Trimmed(text);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Port 0 and anything over 65535 are refused; spaces and tabs around the number are allowed.
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<PortRange> ParsePortRange(std::string_view text) {
    text = Trimmed(text);
    // An empty text is valid and gives PortRange{}; only a malformed text gives nullopt.
    if (text.empty()) return PortRange{};
    const auto dash = text.find('-');
    // For example, "50000-50100" gives first 50000 and last 50100, while "50100-50000" is refused.
    // A single port must be written as "50000-50000".
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = ParsePort(text.substr(0, dash));
    const auto last = ParsePort(text.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    return PortRange{*first, *last};
}

std::string PortRangeText(const PortRange& range) {
    if (range.Any()) return {};
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

std::optional<std::string> ParsePassiveAddress(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return std::string();
    const auto address = platform::Endpoint::Parse(text);
    // Only IPv4 is taken, and the address is kept in Endpoint's own text form rather than as
    // typed.
    if (!address || address->IsV6()) return std::nullopt;
    return address->Text();
}

bool IsListenAddress(std::string_view text) {
    // Parse takes an empty text as the IPv4 any address; here it is none.
    return !text.empty() && platform::Endpoint::Parse(text).has_value();
}

std::optional<std::vector<std::string>> ParseAddressList(std::string_view text) {
    std::vector<std::string> addresses;
    std::size_t at = 0;
    while (at < text.size()) {
        // Commas, spaces and tabs all separate words, and runs of them give empty words that are
        // skipped, so "a, b" and "a b" give one list. One bad word rejects the whole list.
        const auto end = text.find_first_of(", \t", at);
        const std::string_view word = text.substr(at, end == std::string_view::npos ? text.npos : end - at);
        if (!word.empty()) {
            if (!IsListenAddress(word)) return std::nullopt;
            addresses.emplace_back(word);
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return addresses;
}

std::string AddressListText(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses) {
        if (!text.empty()) text += ", ";
        text += address;
    }
    return text;
}

Network ParseNetwork(std::string_view iniText) {
    const platform::IniFile ini = platform::IniFile::Parse(iniText);
    Network values;
    // A value that does not parse leaves that field's default rather than failing the whole file.
    if (auto listen = ParseAddressList(ini.Read(kSection, "Listen", ""))) values.listenAddresses = std::move(*listen);
    if (auto ports = ParsePortRange(ini.Read(kSection, "PassivePorts", ""))) values.passivePorts = *ports;
    if (auto address = ParsePassiveAddress(ini.Read(kSection, "PassiveAddress", "")))
        values.passiveAddress = std::move(*address);
    return values;
}

std::string NetworkIniText(const Network& values) {
    return "[Network]\nListen=" + AddressListText(values.listenAddresses) +
           "\nPassivePorts=" + PortRangeText(values.passivePorts) + "\nPassiveAddress=" + values.passiveAddress + "\n";
}

std::string NetworkFilePath() { return platform::DataFile("network.ini"); }

Network CurrentNetwork() {
    std::lock_guard hold(lock);
    Network values = fromFile;
    if (!overrides.listenAddresses.empty()) values.listenAddresses = overrides.listenAddresses;
    if (overrides.passivePorts) values.passivePorts = *overrides.passivePorts;
    if (overrides.passiveAddress) values.passiveAddress = *overrides.passiveAddress;
    return values;
}

void LoadNetwork(const std::string& path) {
    // A missing file reads as empty text and so gives every default. Only the first
    // kMaxIniFileBytes bytes are read, and parsing happens before the lock is taken.
    const Network values = ParseNetwork(platform::ReadFilePrefix(path, platform::kMaxIniFileBytes).value_or(""));
    std::lock_guard hold(lock);
    fromFile = values;
}

void SetNetworkOverrides(const NetworkOverrides& values) {
    std::lock_guard hold(lock);
    overrides = values;
}

bool UpdateNetwork(const Network& values, const std::string& path) {
    {
        std::lock_guard hold(lock);
        fromFile = values;
        // Overrides are cleared so that CurrentNetwork gives exactly the new values.
        overrides = {};
    }
    // The file is written after the lock is released; if the write fails, the values in memory are
    // already changed.
    return platform::WriteFileAtomically(path, NetworkIniText(values));
}

}  // namespace corvane::config
