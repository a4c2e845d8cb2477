#include "settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/autostart.h"
#include "platform/data_folder.h"
#include "platform/files.h"

namespace corvane::config {

namespace {

// The fields in stored order; each check below proves that a field ends
// where the next begins, so the image has no gaps and no overlaps.
static_assert(offset::kMarker1 == offset::kLoadAtWindowsStartup + 1);
static_assert(offset::kShowConnectBaloon == offset::kMarker1 + 1);
static_assert(offset::kReserved3 == offset::kShowConnectBaloon + 1);
static_assert(offset::kDeleteNotExistsShare == offset::kReserved3 + std::tuple_size_v<decltype(Settings::Reserved3)>);
static_assert(offset::kDeleteToRecycled == offset::kDeleteNotExistsShare + 1);
static_assert(offset::kMarker30 == offset::kDeleteToRecycled + 1);
static_assert(offset::kReserved31 == offset::kMarker30 + 1);
static_assert(offset::kAccessLogPath == offset::kReserved31 + std::tuple_size_v<decltype(Settings::Reserved31)>);
static_assert(offset::kLanguageName == offset::kAccessLogPath + std::tuple_size_v<decltype(Settings::AccessLogPath)>);
static_assert(offset::kShowStartupBaloon == offset::kLanguageName + std::tuple_size_v<decltype(Settings::LanguageName)>);
static_assert(offset::kShowFileBaloon == offset::kShowStartupBaloon + 1);
static_assert(offset::kBlockAnonymousConnection == offset::kShowFileBaloon + 1);
static_assert(offset::kShowHidenFiles == offset::kBlockAnonymousConnection + 1);
static_assert(offset::kReserved487 == offset::kShowHidenFiles + 1);
static_assert(offset::kShowShareInfo == offset::kReserved487 + std::tuple_size_v<decltype(Settings::Reserved487)>);
static_assert(offset::kFTPPort == offset::kShowShareInfo + 1);
static_assert(offset::kMaxConnectionsLimit == offset::kFTPPort + 4);
static_assert(offset::kUseCustomGreetingMessage == offset::kMaxConnectionsLimit + 4);
static_assert(offset::kCustomGreeting == offset::kUseCustomGreetingMessage + 1);
static_assert(offset::kPadding == offset::kCustomGreeting + std::tuple_size_v<decltype(Settings::CustomGreeting)>);
static_assert(kSettingsSize == offset::kPadding + std::tuple_size_v<decltype(Settings::Padding)>);

constexpr std::int32_t kDefaultPort = 21;
constexpr std::int32_t kDefaultMaxConnections = 50;

template <typename Array>
void Put(SettingsBytes& out, std::size_t at, const Array& field) {
    std::memcpy(out.data() + at, field.data(), field.size());
}

template <typename Array>
void Get(const SettingsBytes& in, std::size_t at, Array& field) {
    std::memcpy(field.data(), in.data() + at, field.size());
}

void PutInt(SettingsBytes& out, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetInt(const SettingsBytes& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Length of the longest prefix of `text` (at most `limit` bytes) that does
// not end inside a UTF-8 sequence.
std::size_t WholeCharacters(const char* text, std::size_t length, std::size_t limit) {
    if (length <= limit) return length;
    std::size_t n = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Reads at most the first kSettingsSize bytes; the rest of a longer file is
// never read. Only regular files: a FIFO by that name must not block start-up.
std::size_t ReadPrefix(const std::string& fileName, SettingsBytes& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return 0;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return 0;
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::size_t>(in.gcount());
}

}  // namespace

SettingsBytes ToBytes(const Settings& s) {
    SettingsBytes b{};
    b[offset::kLoadAtWindowsStartup] = s.LoadAtWindowsStartup;
    b[offset::kMarker1] = s.Marker1;
    b[offset::kShowConnectBaloon] = s.ShowConnectBaloon;
    Put(b, offset::kReserved3, s.Reserved3);
    b[offset::kDeleteNotExistsShare] = s.DeleteNotExistsShare;
    b[offset::kDeleteToRecycled] = s.DeleteToRecycled;
    b[offset::kMarker30] = s.Marker30;
    Put(b, offset::kReserved31, s.Reserved31);
    Put(b, offset::kAccessLogPath, s.AccessLogPath);
    Put(b, offset::kLanguageName, s.LanguageName);
    b[offset::kShowStartupBaloon] = s.ShowStartupBaloon;
    b[offset::kShowFileBaloon] = s.ShowFileBaloon;
    b[offset::kBlockAnonymousConnection] = s.BlockAnonymousConnection;
    b[offset::kShowHidenFiles] = s.ShowHidenFiles;
    Put(b, offset::kReserved487, s.Reserved487);
    b[offset::kShowShareInfo] = s.ShowShareInfo;
    PutInt(b, offset::kFTPPort, s.FTPPort);
    PutInt(b, offset::kMaxConnectionsLimit, s.MaxConnectionsLimit);
    b[offset::kUseCustomGreetingMessage] = s.UseCustomGreetingMessage;
    Put(b, offset::kCustomGreeting, s.CustomGreeting);
    Put(b, offset::kPadding, s.Padding);
    return b;
}

Settings FromBytes(const SettingsBytes& b) {
    Settings s;
    s.LoadAtWindowsStartup = b[offset::kLoadAtWindowsStartup];
    s.Marker1 = b[offset::kMarker1];
    s.ShowConnectBaloon = b[offset::kShowConnectBaloon];
    Get(b, offset::kReserved3, s.Reserved3);
    s.DeleteNotExistsShare = b[offset::kDeleteNotExistsShare];
    s.DeleteToRecycled = b[offset::kDeleteToRecycled];
    s.Marker30 = b[offset::kMarker30];
    Get(b, offset::kReserved31, s.Reserved31);
    Get(b, offset::kAccessLogPath, s.AccessLogPath);
    Get(b, offset::kLanguageName, s.LanguageName);
    s.ShowStartupBaloon = b[offset::kShowStartupBaloon];
    s.ShowFileBaloon = b[offset::kShowFileBaloon];
    s.BlockAnonymousConnection = b[offset::kBlockAnonymousConnection];
    s.ShowHidenFiles = b[offset::kShowHidenFiles];
    Get(b, offset::kReserved487, s.Reserved487);
    s.ShowShareInfo = b[offset::kShowShareInfo];
    s.FTPPort = GetInt(b, offset::kFTPPort);
    s.MaxConnectionsLimit = GetInt(b, offset::kMaxConnectionsLimit);
    s.UseCustomGreetingMessage = b[offset::kUseCustomGreetingMessage];
    Get(b, offset::kCustomGreeting, s.CustomGreeting);
    Get(b, offset::kPadding, s.Padding);
    return s;
}

std::string FieldText(const char* field, std::size_t size) {
    if (size == 0) return {};
    const std::size_t length = strnlen(field, size);
    return std::string(field, WholeCharacters(field, length, size - 1));
}

bool SetFieldText(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return text.empty();
    text = text.substr(0, text.find('\0'));
    const std::size_t n = WholeCharacters(text.data(), text.size(), size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), n);
    return n == text.size();
}

std::string DefaultAccessLogPath() { return platform::DataFile(kAccessLogFileName); }

std::string AccessLogFile(const Settings& s) {
    std::string path = FieldText(s.AccessLogPath);
    return path.empty() ? DefaultAccessLogPath() : path;
}

bool UserLocaleIsRussian() {
    // The same order in which the C library picks the messages locale.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::strncmp(value, "ru", 2) == 0;
    }
    return false;
}

Settings DefaultSettingsRecord() {
    Settings s;
    s.LoadAtWindowsStartup = 1;
    s.Marker1 = 1;
    s.Marker30 = 1;
    // A default path that does not fit stays empty rather than cut: a cut
    // path would name some other file. Empty means the default log.
    const std::string log = DefaultAccessLogPath();
    if (log.size() < s.AccessLogPath.size()) SetFieldText(s.AccessLogPath, log);
    SetFieldText(s.LanguageName, UserLocaleIsRussian() ? kRussianLanguageName : kDefaultLanguageName);
    s.ShowStartupBaloon = 1;
    s.ShowHidenFiles = 1;
    s.ShowShareInfo = 1;
    s.FTPPort = kDefaultPort;
    s.MaxConnectionsLimit = kDefaultMaxConnections;
    return s;
}

void DefaultSettings(Settings& record) {
    platform::WriteAutostartEntry(platform::ExecutablePath());
    record = DefaultSettingsRecord();
}

int RepairSettings(Settings& s) {
    int changed = 0;
    if (s.FTPPort < 0 || s.FTPPort > 65535) {
        s.FTPPort = kDefaultPort;
        ++changed;
    }
    if (s.MaxConnectionsLimit < 1) {
        s.MaxConnectionsLimit = kDefaultMaxConnections;
        ++changed;
    }
    auto terminate = [&changed](auto& field) {
        if (strnlen(field.data(), field.size()) == field.size()) {
            SetFieldText(field, FieldText(field));
            ++changed;
        }
    };
    terminate(s.AccessLogPath);
    terminate(s.LanguageName);
    terminate(s.CustomGreeting);
    if (FieldText(s.AccessLogPath).empty()) {
        const std::string log = DefaultAccessLogPath();
        if (log.size() < s.AccessLogPath.size()) {
            SetFieldText(s.AccessLogPath, log);
            ++changed;
        }
    }
    return changed;
}

bool LoadSettings(Settings& record, const std::string& fileName) {
    SettingsBytes bytes{};
    if (ReadPrefix(fileName, bytes) < kSettingsSize) {
        DefaultSettings(record);
        return false;
    }
    record = FromBytes(bytes);
    RepairSettings(record);
    return true;
}

bool SaveSettings(const Settings& record, const std::string& fileName) {
    const SettingsBytes bytes = ToBytes(record);
    return platform::WriteFileAtomically(
        fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string SettingsFilePath() { return platform::DataFile(kSettingsFileName); }

}  // namespace corvane::config
