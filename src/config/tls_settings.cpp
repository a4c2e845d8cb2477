/*
 * Parses and writes the TLS settings ini text, and keeps the loaded values and the command-line
 * overrides under one mutex. Policy names map both ways through kPolicyNames and are matched
 * without regard to ASCII case when read. CurrentTlsSettings lays the overrides over the file's
 * values, while StoredTlsSettings gives the file's values alone. SaveTlsSettings writes the text
 * atomically and makes it the stored values only when the write succeeded.
 */
#include "config/tls_settings.h"

#include <array>
#include <charconv>
#include <mutex>

#include "platform/ascii.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace corvane::config {

namespace {

constexpr std::string_view kSection = "TLS";

// The one table serves both directions, so a name that is written is always one that the parser
// accepts.
constexpr std::array<std::pair<TlsPolicy, std::string_view>, 4> kPolicyNames{{
    {TlsPolicy::kOff, "off"},
    {TlsPolicy::kAllowed, "allowed"},
    {TlsPolicy::kRequiredForNamed, "named"},
    {TlsPolicy::kRequiredForAll, "everyone"},
}};

std::mutex lock;
TlsSettings fromFile;
TlsOverrides overrides;

// Gives a value only when the whole text is a decimal within low..high: with 0..65535, "990" gives
// 990, while "", "990 " and "70000" give nothing.
std::optional<int> Number(const std::string& text, int low, int high) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (number < low || number > high) return std::nullopt;
    return number;
}

}  // namespace

std::optional<TlsPolicy> ParseTlsPolicy(std::string_view text) {
    for (const auto& [policy, name] : kPolicyNames) {
        if (platform::EqualsAsciiNoCase(text, name)) return policy;
    }
    return std::nullopt;
}

std::string_view TlsPolicyName(TlsPolicy policy) {
    for (const auto& [value, name] : kPolicyNames) {
        if (value == policy) return name;
    }
    // Reached only for a policy value missing from the table, which is then written under the name
    // "allowed".
    return "allowed";
}

TlsSettings ParseTlsSettings(std::string_view iniText) {
    const platform::IniFile ini = platform::IniFile::Parse(iniText);
    TlsSettings values;
    // An unknown or missing policy name keeps the default policy.
    if (const auto policy = ParseTlsPolicy(ini.Read(kSection, "Policy", ""))) values.policy = *policy;
    // The certificate and key paths are taken as read, and a missing key gives an empty path.
    values.certificateFile = ini.Read(kSection, "Certificate", "");
    values.keyFile = ini.Read(kSection, "Key", "");
    if (const auto port = Number(ini.Read(kSection, "ImplicitPort", ""), 0, 65535)) values.implicitPort = *port;
    // Only "0" or "1" is accepted; any other text keeps the default.
    if (const auto resume = Number(ini.Read(kSection, "RequireDataResumption", ""), 0, 1))
        values.requireDataResumption = *resume != 0;
    return values;
}

// Written with the same section and key names that ParseTlsSettings reads, so saving and then
// loading gives back the same policy, port and switch.
std::string TlsSettingsText(const TlsSettings& settings) {
    std::string text = "[TLS]\n";
    text += "Policy=" + std::string(TlsPolicyName(settings.policy)) + "\n";
    text += "Certificate=" + settings.certificateFile + "\n";
    text += "Key=" + settings.keyFile + "\n";
    text += "ImplicitPort=" + std::to_string(settings.implicitPort) + "\n";
    text += std::string("RequireDataResumption=") + (settings.requireDataResumption ? "1" : "0") + "\n";
    return text;
}

std::string TlsSettingsFilePath() { return platform::DataFile("tls.ini"); }

TlsSettings CurrentTlsSettings() {
    std::lock_guard hold(lock);
    TlsSettings values = fromFile;
    if (overrides.policy) values.policy = *overrides.policy;
    if (overrides.certificateFile) values.certificateFile = *overrides.certificateFile;
    if (overrides.keyFile) values.keyFile = *overrides.keyFile;
    if (overrides.implicitPort) values.implicitPort = *overrides.implicitPort;
    if (overrides.requireDataResumption) values.requireDataResumption = *overrides.requireDataResumption;
    return values;
}

TlsSettings StoredTlsSettings() {
    std::lock_guard hold(lock);
    return fromFile;
}

void LoadTlsSettings(const std::string& path) {
    const TlsSettings values =
        ParseTlsSettings(platform::ReadFilePrefix(path, platform::kMaxIniFileBytes).value_or(""));
    std::lock_guard hold(lock);
    fromFile = values;
}

bool SaveTlsSettings(const TlsSettings& settings, const std::string& path) {
    // Writing comes first: when it fails the stored values are unchanged, and overrides set for
    // this run still win over whatever is saved.
    if (!platform::WriteFileAtomically(path, TlsSettingsText(settings))) return false;
    std::lock_guard hold(lock);
    fromFile = settings;
    return true;
}

void SetTlsOverrides(const TlsOverrides& values) {
    std::lock_guard hold(lock);
    overrides = values;
}

}  // namespace corvane::config
