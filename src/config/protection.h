#pragma once
// The server's protection against password guessing, floods and idle
// clients: how many failed logins ban an address and for how long, how many
// sessions one address may hold, whether loopback clients are held to the
// same limits, and how long a client may stay without logging in or without
// a command.
//
// They live beside the fixed settings record, in "protection.ini" of the
// data folder (section [Protection], one key per value; a missing key keeps
// its default), and each can be overridden for one run from the command
// line. The record itself never changes for them.
//
// Threads: the current values are guarded by their own lock; any thread
// may read or set them.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::config {

struct Protection {
    int banAfter = 10;       // failed logins within a minute; 0 = no bans
    int banMinutes = 10;     // how long a ban lasts
    int maxPerAddress = 10;  // sessions per address at once; 0 = no limit
    bool throttleLoopback = false;
    int loginTimeoutSeconds = 60;
    int idleTimeoutSeconds = 900;  // 0 = never

    bool operator==(const Protection&) const = default;
};

// Values given on the command line for one run; each set one wins over the
// file.
struct ProtectionOverrides {
    std::optional<int> banAfter;
    std::optional<int> banMinutes;
    std::optional<int> maxPerAddress;
    std::optional<bool> throttleLoopback;
    std::optional<int> loginTimeoutSeconds;
    std::optional<int> idleTimeoutSeconds;
};

// The values of an ini text; a key that is missing or not a number from 0
// up keeps its default.
Protection ParseProtection(std::string_view iniText);

// "protection.ini" in the data folder.
std::string ProtectionFilePath();

// The values in force: the file's as last loaded, with the overrides over
// them.
Protection CurrentProtection();
// Reads the file (a missing one gives the defaults) and keeps its values.
void LoadProtection(const std::string& path);
// Keeps the command line's overrides for the rest of the run.
void SetProtectionOverrides(const ProtectionOverrides& overrides);

}  // namespace corvane::config
