#pragma once
// The settings record: every option of the server in one fixed-size record
// of 1652 bytes, stored as a raw little-endian image in
// "corvane-ftpserver.cfg" in the data folder.
//
// A "switch" is one byte, 0 = off and any other value = on. Texts are
// zero-terminated UTF-8 in fixed-size fields; the bytes after the zero mean
// nothing. Reserved ranges are carried unchanged from the file to the file.
//
// The record is plain data; the process-wide copy and its lock are in
// "config/current_settings.h".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::config {

inline constexpr std::size_t kSettingsSize = 1652;
inline constexpr const char* kSettingsFileName = "corvane-ftpserver.cfg";
inline constexpr const char* kAccessLogFileName = "corvane-ftpserver.log";
inline constexpr const char* kDefaultLanguageName = "Default";
inline constexpr const char* kRussianLanguageName = "Русский";

// Offsets of the fields in the stored record.
namespace offset {
inline constexpr std::size_t kStartWithDesktop = 0;
inline constexpr std::size_t kMarker1 = 1;
inline constexpr std::size_t kShowConnectBalloon = 2;
inline constexpr std::size_t kReserved3 = 3;
inline constexpr std::size_t kDropMissingShares = 28;
inline constexpr std::size_t kDeleteToTrash = 29;
inline constexpr std::size_t kMarker30 = 30;
inline constexpr std::size_t kReserved31 = 31;
inline constexpr std::size_t kAccessLogPath = 159;
inline constexpr std::size_t kLanguageName = 419;
inline constexpr std::size_t kShowStartupBalloon = 483;
inline constexpr std::size_t kShowFileBalloon = 484;
inline constexpr std::size_t kBlockAnonymous = 485;
inline constexpr std::size_t kShowHiddenFiles = 486;
inline constexpr std::size_t kReserved487 = 487;
inline constexpr std::size_t kShowShareInfo = 615;
inline constexpr std::size_t kFtpPort = 616;
inline constexpr std::size_t kMaxConnections = 620;
inline constexpr std::size_t kUseCustomGreeting = 624;
inline constexpr std::size_t kCustomGreeting = 625;
inline constexpr std::size_t kPadding = 1649;
}  // namespace offset

struct Settings {
    std::uint8_t startWithDesktop = 0;    // registered to start with the desktop session
    std::uint8_t marker1 = 0;             // set to 1 by the defaults and every OK; not read
    std::uint8_t showConnectBalloon = 0;  // balloon on every admitted login
    std::array<std::uint8_t, 25> reserved3{};
    std::uint8_t dropMissingShares = 0;  // drop shares whose folder is gone when "/" is listed
    std::uint8_t deleteToTrash = 0;      // client deletions go to the trash
    std::uint8_t marker30 = 0;           // set to 1 by the defaults; not read
    std::array<std::uint8_t, 128> reserved31{};
    std::array<char, 260> accessLogPath{};  // text: the access log; empty = the default log
    std::array<char, 64> languageName{};    // text: the chosen language's name
    std::uint8_t showStartupBalloon = 0;    // balloon once at the next start
    std::uint8_t showFileBalloon = 0;       // balloon on every download and upload
    std::uint8_t blockAnonymous = 0;
    std::uint8_t showHiddenFiles = 0;  // listings include names beginning with '.'
    std::array<std::uint8_t, 128> reserved487{};
    std::uint8_t showShareInfo = 0;  // show the share address after a share is added
    std::int32_t ftpPort = 0;
    std::int32_t maxConnections = 0;  // simultaneous connections and listen queue
    std::uint8_t useCustomGreeting = 0;
    std::array<char, 1024> customGreeting{};  // text: greeting used when the switch is on
    std::array<std::uint8_t, 3> padding{};

    bool operator==(const Settings&) const = default;
};

using SettingsBytes = std::array<std::uint8_t, kSettingsSize>;

// The stored image of the record and back; byte for byte, nothing checked.
SettingsBytes ToBytes(const Settings& s);
Settings FromBytes(const SettingsBytes& bytes);

// The text of a text field: the bytes before the first zero, never more than
// the field's size less one (the last byte is the terminator's place, so a
// damaged field without a zero still gives a bounded text), and never a
// character cut in half at that bound.
std::string FieldText(const char* field, std::size_t size);
template <std::size_t N>
std::string FieldText(const std::array<char, N>& field) {
    return FieldText(field.data(), N);
}

// Stores `text` in a text field, zero-filling the rest. A text longer than
// the field's size less one is cut at a character boundary; the result says
// whether it fitted whole (a zero byte inside `text` ends it, and counts as
// not fitting).
bool SetFieldText(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
bool SetFieldText(std::array<char, N>& field, std::string_view text) {
    return SetFieldText(field.data(), N, text);
}

// True when the switch byte is on.
inline bool On(std::uint8_t sw) { return sw != 0; }

// The default access log: data folder + "/corvane-ftpserver.log".
std::string DefaultAccessLogPath();

// The access log to write: accessLogPath, or the default log when the field
// is empty (the default path did not fit in the field, or the file held none).
std::string AccessLogFile(const Settings& s);

// True when the user's locale language is Russian: the first set of LC_ALL,
// LC_MESSAGES and LANG begins with "ru".
bool UserLocaleIsRussian();

// The record filled with the defaults; reserved ranges and padding zero.
// Touches nothing outside the record.
Settings DefaultSettingsRecord();

// The defaults, and turns autostart on (writes the autostart entry for the
// running executable when platform::AutostartChangesPermitted(); a failure
// to write it is silent).
void DefaultSettings(Settings& record);

// Fills `record` from the file: its first 1652 bytes, then repaired field by
// field (see RepairSettings). A missing file, or one shorter than 1652 bytes,
// gives DefaultSettings (autostart included). True when the file was used.
bool LoadSettings(Settings& record, const std::string& fileName);

// Replaces the file with the record's 1652 bytes (written to a temporary
// file and renamed over it, so a failed write leaves the old file intact).
// False when it could not be written; nothing is reported.
bool SaveSettings(const Settings& record, const std::string& fileName);

// The settings file in the data folder.
std::string SettingsFilePath();

// Replaces values that a damaged or foreign file may hold and that the
// program cannot use with their defaults: a port outside 0..65535, a
// connection limit below 1, an empty access-log path. Text fields get their
// terminating zero. Returns the number of fields changed.
int RepairSettings(Settings& s);

}  // namespace corvane::config
