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
static_assert(offset::kMarker1 == offset::kStartWithDesktop + 1);
static_assert(offset::kShowConnectBalloon == offset::kMarker1 + 1);
static_assert(offset::kReserved3 == offset::kShowConnectBalloon + 1);
static_assert(offset::kDropMissingShares == offset::kReserved3 + std::tuple_size_v<decltype(Settings::reserved3)>);
static_assert(offset::kDeleteToTrash == offset::kDropMissingShares + 1);
static_assert(offset::kMarker30 == offset::kDeleteToTrash + 1);
static_assert(offset::kReserved31 == offset::kMarker30 + 1);
static_assert(offset::kAccessLogPath == offset::kReserved31 + std::tuple_size_v<decltype(Settings::reserved31)>);
static_assert(offset::kLanguageName == offset::kAccessLogPath + std::tuple_size_v<decltype(Settings::accessLogPath)>);
static_assert(offset::kShowStartupBalloon == offset::kLanguageName + std::tuple_size_v<decltype(Settings::languageName)>);
static_assert(offset::kShowFileBalloon == offset::kShowStartupBalloon + 1);
static_assert(offset::kBlockAnonymous == offset::kShowFileBalloon + 1);
static_assert(offset::kShowHiddenFiles == offset::kBlockAnonymous + 1);
static_assert(offset::kReserved487 == offset::kShowHiddenFiles + 1);
static_assert(offset::kShowShareInfo == offset::kReserved487 + std::tuple_size_v<decltype(Settings::reserved487)>);
static_assert(offset::kFtpPort == offset::kShowShareInfo + 1);
static_assert(offset::kMaxConnections == offset::kFtpPort + 4);
static_assert(offset::kUseCustomGreeting == offset::kMaxConnections + 4);
static_assert(offset::kCustomGreeting == offset::kUseCustomGreeting + 1);
static_assert(offset::kPadding == offset::kCustomGreeting + std::tuple_size_v<decltype(Settings::customGreeting)>);
static_assert(kSettingsSize == offset::kPadding + std::tuple_size_v<decltype(Settings::padding)>);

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
    b[offset::kStartWithDesktop] = s.startWithDesktop;
    b[offset::kMarker1] = s.marker1;
    b[offset::kShowConnectBalloon] = s.showConnectBalloon;
    Put(b, offset::kReserved3, s.reserved3);
    b[offset::kDropMissingShares] = s.dropMissingShares;
    b[offset::kDeleteToTrash] = s.deleteToTrash;
    b[offset::kMarker30] = s.marker30;
    Put(b, offset::kReserved31, s.reserved31);
    Put(b, offset::kAccessLogPath, s.accessLogPath);
    Put(b, offset::kLanguageName, s.languageName);
    b[offset::kShowStartupBalloon] = s.showStartupBalloon;
    b[offset::kShowFileBalloon] = s.showFileBalloon;
    b[offset::kBlockAnonymous] = s.blockAnonymous;
    b[offset::kShowHiddenFiles] = s.showHiddenFiles;
    Put(b, offset::kReserved487, s.reserved487);
    b[offset::kShowShareInfo] = s.showShareInfo;
    PutInt(b, offset::kFtpPort, s.ftpPort);
    PutInt(b, offset::kMaxConnections, s.maxConnections);
    b[offset::kUseCustomGreeting] = s.useCustomGreeting;
    Put(b, offset::kCustomGreeting, s.customGreeting);
    Put(b, offset::kPadding, s.padding);
    return b;
}

Settings FromBytes(const SettingsBytes& b) {
    Settings s;
    s.startWithDesktop = b[offset::kStartWithDesktop];
    s.marker1 = b[offset::kMarker1];
    s.showConnectBalloon = b[offset::kShowConnectBalloon];
    Get(b, offset::kReserved3, s.reserved3);
    s.dropMissingShares = b[offset::kDropMissingShares];
    s.deleteToTrash = b[offset::kDeleteToTrash];
    s.marker30 = b[offset::kMarker30];
    Get(b, offset::kReserved31, s.reserved31);
    Get(b, offset::kAccessLogPath, s.accessLogPath);
    Get(b, offset::kLanguageName, s.languageName);
    s.showStartupBalloon = b[offset::kShowStartupBalloon];
    s.showFileBalloon = b[offset::kShowFileBalloon];
    s.blockAnonymous = b[offset::kBlockAnonymous];
    s.showHiddenFiles = b[offset::kShowHiddenFiles];
    Get(b, offset::kReserved487, s.reserved487);
    s.showShareInfo = b[offset::kShowShareInfo];
    s.ftpPort = GetInt(b, offset::kFtpPort);
    s.maxConnections = GetInt(b, offset::kMaxConnections);
    s.useCustomGreeting = b[offset::kUseCustomGreeting];
    Get(b, offset::kCustomGreeting, s.customGreeting);
    Get(b, offset::kPadding, s.padding);
    return s;
}

std::string FieldText(const char* field, std::size_t size) {
    if (size == 0) return {};
    const std::size_t length = strnlen(field, size);
    return std::string(field, WholeCharacters(field, length, size - 1));
}

bool SetFieldText(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return text.empty();
    const std::string_view stored = text.substr(0, text.find('\0'));
    const std::size_t n = WholeCharacters(stored.data(), stored.size(), size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, stored.data(), n);
    return n == text.size();
}

std::string DefaultAccessLogPath() { return platform::DataFile(kAccessLogFileName); }

std::string AccessLogFile(const Settings& s) {
    std::string path = FieldText(s.accessLogPath);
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
    s.startWithDesktop = 1;
    s.marker1 = 1;
    s.marker30 = 1;
    // A default path that does not fit stays empty rather than cut: a cut
    // path would name some other file. Empty means the default log.
    const std::string log = DefaultAccessLogPath();
    if (log.size() < s.accessLogPath.size()) SetFieldText(s.accessLogPath, log);
    SetFieldText(s.languageName, UserLocaleIsRussian() ? kRussianLanguageName : kDefaultLanguageName);
    s.showStartupBalloon = 1;
    s.showHiddenFiles = 1;
    s.showShareInfo = 1;
    s.ftpPort = kDefaultPort;
    s.maxConnections = kDefaultMaxConnections;
    return s;
}

void DefaultSettings(Settings& record) {
    const std::string exe = platform::ExecutablePath();
    // Only the desktop program registers itself with the desktop session.
    if (!exe.empty() && platform::AutostartChangesPermitted()) platform::WriteAutostartEntry(exe);
    record = DefaultSettingsRecord();
}

int RepairSettings(Settings& s) {
    int changed = 0;
    if (s.ftpPort < 0 || s.ftpPort > 65535) {
        s.ftpPort = kDefaultPort;
        ++changed;
    }
    if (s.maxConnections < 1) {
        s.maxConnections = kDefaultMaxConnections;
        ++changed;
    }
    auto terminate = [&changed](auto& field) {
        if (strnlen(field.data(), field.size()) == field.size()) {
            SetFieldText(field, FieldText(field));
            ++changed;
        }
    };
    terminate(s.accessLogPath);
    terminate(s.languageName);
    terminate(s.customGreeting);
    if (FieldText(s.accessLogPath).empty()) {
        const std::string log = DefaultAccessLogPath();
        if (log.size() < s.accessLogPath.size()) {
            SetFieldText(s.accessLogPath, log);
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
