#pragma once
// The server's TLS settings: when clients must protect their sessions, the
// certificate chain and key to use (none: the server's own, made at the
// first start), the optional implicit TLS port, and whether a data
// connection must resume its control connection's TLS session.
//
// They live beside the fixed settings record, in "tls.ini" of the data
// folder (section [TLS], one key per value; a missing or unknown value
// keeps its default), and each can be overridden for one run from the
// command line. The record itself never changes for them.
//
// Threads: the current values are guarded by their own lock; any thread
// may read or set them.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::config {

enum class TlsPolicy {
    kOff,               // no TLS at all
    kAllowed,           // clients choose
    kRequiredForNamed,  // every account but anonymous logs in under TLS only
    kRequiredForAll,    // every login, anonymous too
};

struct TlsSettings {
    TlsPolicy policy = TlsPolicy::kAllowed;
    std::string certificateFile;  // PEM chain, leaf first; empty: the server's own
    std::string keyFile;          // PEM private key of the certificate
    int implicitPort = 0;         // clients speak TLS from the first byte here; 0 = none
    bool requireDataResumption = true;

    bool operator==(const TlsSettings&) const = default;
};

struct TlsOverrides {
    std::optional<TlsPolicy> policy;
    std::optional<std::string> certificateFile;
    std::optional<std::string> keyFile;
    std::optional<int> implicitPort;
    std::optional<bool> requireDataResumption;
};

// "off", "allowed", "named", "everyone" (without case), as in the file and
// on the command line.
std::optional<TlsPolicy> ParseTlsPolicy(std::string_view text);
std::string_view TlsPolicyName(TlsPolicy policy);

TlsSettings ParseTlsSettings(std::string_view iniText);
// The ini text of `settings`, read back the same by ParseTlsSettings.
std::string TlsSettingsText(const TlsSettings& settings);

// "tls.ini" in the data folder.
std::string TlsSettingsFilePath();

// The values in force: the file's as last loaded or saved, with the
// overrides over them.
TlsSettings CurrentTlsSettings();
// The file's values alone, as the options window edits them.
TlsSettings StoredTlsSettings();
void LoadTlsSettings(const std::string& path);
// Writes the file (owner only, replaced whole) and keeps its values; false
// when it could not be written (the old file stays).
bool SaveTlsSettings(const TlsSettings& settings, const std::string& path);
void SetTlsOverrides(const TlsOverrides& overrides);

}  // namespace corvane::config
