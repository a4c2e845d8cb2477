/*
 * Reads the protection values from an ini text into a Protection record and keeps both the loaded
 * record and the command-line overrides in file-level state behind one mutex. LoadProtection
 * parses outside the lock and then swaps the result in. CurrentProtection copies the file's values
 * and lays each set override over them. Nothing here writes the file back.
 */
#include "config/protection.h"

#include <charconv>
#include <mutex>

#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace corvane::config {

namespace {

constexpr std::string_view kSection = "Protection";
// Large enough for any sensible limit, small enough that seconds and
// minutes never overflow once turned into durations.
constexpr int kMaxValue = 10'000'000;

// One mutex guards both fromFile and overrides, so a reader never sees a load or an override set
// half done.
std::mutex lock;
Protection fromFile;
ProtectionOverrides overrides;

// The value is left untouched unless the whole text is a decimal in 0..kMaxValue: "15" stores 15,
// while "", "15s", " 15", "-1" and "20000000" keep the default.
void ReadNumber(const platform::IniFile& ini, std::string_view key, int& value) {
    const std::string text = ini.Read(kSection, key, "");
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return;
    if (number >= 0 && number <= kMaxValue) value = number;
}

}  // namespace

Protection ParseProtection(std::string_view iniText) {
    const platform::IniFile ini = platform::IniFile::Parse(iniText);
    Protection values;
    ReadNumber(ini, "BanAfter", values.banAfter);
    ReadNumber(ini, "BanMinutes", values.banMinutes);
    ReadNumber(ini, "MaxPerAddress", values.maxPerAddress);
    ReadNumber(ini, "LoginTimeout", values.loginTimeoutSeconds);
    ReadNumber(ini, "IdleTimeout", values.idleTimeoutSeconds);
    // The switch goes through the number reader via an int: "0" turns it off, any value from 1 to
    // kMaxValue turns it on, and anything else keeps the default.
    int throttle = values.throttleLoopback ? 1 : 0;
    ReadNumber(ini, "ThrottleLoopback", throttle);
    values.throttleLoopback = throttle != 0;
    return values;
}

std::string ProtectionFilePath() { return platform::DataFile("protection.ini"); }

Protection CurrentProtection() {
    std::lock_guard hold(lock);
    Protection values = fromFile;
    if (overrides.banAfter) values.banAfter = *overrides.banAfter;
    if (overrides.banMinutes) values.banMinutes = *overrides.banMinutes;
    if (overrides.maxPerAddress) values.maxPerAddress = *overrides.maxPerAddress;
    if (overrides.throttleLoopback) values.throttleLoopback = *overrides.throttleLoopback;
    if (overrides.loginTimeoutSeconds) values.loginTimeoutSeconds = *overrides.loginTimeoutSeconds;
    if (overrides.idleTimeoutSeconds) values.idleTimeoutSeconds = *overrides.idleTimeoutSeconds;
    return values;
}

void LoadProtection(const std::string& path) {
    // An unreadable or missing file gives an empty text and so all defaults; parsing happens
    // before the lock is taken, so readers are not held up by file access.
    const Protection values = ParseProtection(platform::ReadFilePrefix(path, platform::kMaxIniFileBytes).value_or(""));
    std::lock_guard hold(lock);
    fromFile = values;
}

void SetProtectionOverrides(const ProtectionOverrides& values) {
    std::lock_guard hold(lock);
    overrides = values;
}

}  // namespace corvane::config
