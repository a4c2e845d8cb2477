/*
 * Converts the settings record to and from its fixed 1652-byte stored image, and loads, repairs,
 * defaults and saves it. ToBytes and FromBytes walk the fields in stored order with the byte
 * writer and reader, and the static_asserts tie that order to the offset table. FieldText and
 * SetFieldText read and write the zero-terminated text fields, both cutting only at a UTF-8
 * character boundary through WholeCharacters. LoadSettings reads only the file's prefix and falls
 * back to DefaultSettings, which may also write the autostart entry, when that prefix is short;
 * otherwise it decodes the image and runs RepairSettings.
 */
#include "settings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/autostart.h"
#include "platform/binary_codec.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/user_locale.h"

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
static_assert(offset::kShowStartupBalloon ==
              offset::kLanguageName + std::tuple_size_v<decltype(Settings::languageName)>);
static_assert(offset::kShowFileBalloon == offset::kShowStartupBalloon + 1);
static_assert(offset::kBlockAnonymous == offset::kShowFileBalloon + 1);
static_assert(offset::kShowHiddenFiles == offset::kBlockAnonymous + 1);
static_assert(offset::kReserved487 == offset::kShowHiddenFiles + 1);
static_assert(offset::kShowShareInfo == offset::kReserved487 + std::tuple_size_v<decltype(Settings::reserved487)>);
static_assert(offset::kFtpPort == offset::kShowShareInfo + 1);
// Port and connection limit are 32-bit, four bytes each: 616 + 4 = 620 and 620 + 4 = 624.
static_assert(offset::kMaxConnections == offset::kFtpPort + 4);
static_assert(offset::kUseCustomGreeting == offset::kMaxConnections + 4);
static_assert(offset::kCustomGreeting == offset::kUseCustomGreeting + 1);
static_assert(offset::kPadding == offset::kCustomGreeting + std::tuple_size_v<decltype(Settings::customGreeting)>);
// The last check ties the whole to kSettingsSize: kPadding 1649 plus 3 padding bytes is exactly
// 1652.
static_assert(kSettingsSize == offset::kPadding + std::tuple_size_v<decltype(Settings::padding)>);

// Shared by DefaultSettingsRecord and RepairSettings, so a repaired field gets the same value as a
// fresh record.
constexpr std::int32_t kDefaultPort = 21;
constexpr std::int32_t kDefaultMaxConnections = 50;

// Length of the longest prefix of `text` (at most `limit` bytes) that does
// not end inside a UTF-8 sequence.
std::size_t WholeCharacters(const char* text, std::size_t length, std::size_t limit) {
    // When the text is longer than the limit, text[limit] is the first dropped byte; a
    // continuation byte there means a character is being split. For example, with "abc" followed
    // by a two-byte character (5 bytes) and limit 4, text[4] is a continuation byte, so n steps
    // back to 3 and the result is "abc".
    if (length <= limit) return length;
    std::size_t n = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Reads at most the first kSettingsSize bytes; the rest of a longer file is
// never read. Only regular files: a FIFO by that name must not block start-up.
std::size_t ReadPrefix(const std::string& fileName, SettingsBytes& out) {
    // A file that is not there reads as zero bytes, which LoadSettings treats as too short.
    if (!platform::FileExists(fileName)) return 0;
    const std::optional<std::string> bytes = platform::ReadFilePrefix(fileName, out.size());
    if (!bytes) return 0;
    // The count returned is what LoadSettings compares with kSettingsSize; bytes not read stay as
    // the caller initialised them.
    std::memcpy(out.data(), bytes->data(), bytes->size());
    return bytes->size();
}

}  // namespace

// The fields are written and read front to back in stored order; the
// offsets above prove that this order leaves no gaps.
SettingsBytes ToBytes(const Settings& s) {
    platform::ByteWriter out(kSettingsSize);
    out.WriteU8(s.startWithDesktop);
    out.WriteU8(s.marker1);
    out.WriteU8(s.showConnectBalloon);
    out.WriteFixed(s.reserved3);
    out.WriteU8(s.dropMissingShares);
    out.WriteU8(s.deleteToTrash);
    out.WriteU8(s.marker30);
    out.WriteFixed(s.reserved31);
    out.WriteFixed(s.accessLogPath);
    out.WriteFixed(s.languageName);
    out.WriteU8(s.showStartupBalloon);
    out.WriteU8(s.showFileBalloon);
    out.WriteU8(s.blockAnonymous);
    out.WriteU8(s.showHiddenFiles);
    out.WriteFixed(s.reserved487);
    out.WriteU8(s.showShareInfo);
    out.WriteI32(s.ftpPort);
    out.WriteI32(s.maxConnections);
    out.WriteU8(s.useCustomGreeting);
    out.WriteFixed(s.customGreeting);
    out.WriteFixed(s.padding);
    SettingsBytes bytes{};
    // Copying at most the array's size keeps the result exactly 1652 bytes; any bytes the writer
    // did not produce stay zero.
    std::memcpy(bytes.data(), out.Bytes().data(), std::min(out.Size(), bytes.size()));
    return bytes;
}

Settings FromBytes(const SettingsBytes& bytes) {
    platform::ByteReader in(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Settings s;
    in.ReadU8(s.startWithDesktop);
    in.ReadU8(s.marker1);
    in.ReadU8(s.showConnectBalloon);
    in.ReadFixed(s.reserved3);
    in.ReadU8(s.dropMissingShares);
    in.ReadU8(s.deleteToTrash);
    in.ReadU8(s.marker30);
    in.ReadFixed(s.reserved31);
    in.ReadFixed(s.accessLogPath);
    in.ReadFixed(s.languageName);
    in.ReadU8(s.showStartupBalloon);
    in.ReadU8(s.showFileBalloon);
    in.ReadU8(s.blockAnonymous);
    in.ReadU8(s.showHiddenFiles);
    in.ReadFixed(s.reserved487);
    in.ReadU8(s.showShareInfo);
    in.ReadI32(s.ftpPort);
    in.ReadI32(s.maxConnections);
    in.ReadU8(s.useCustomGreeting);
    in.ReadFixed(s.customGreeting);
    in.ReadFixed(s.padding);
    return s;
}

// strnlen stops at the field's end, so a field with no zero is never read past; the limit of size
// - 1 then drops the terminator's place. A 64-byte field full of 'x' gives strnlen 64 and a
// 63-byte text.
std::string FieldText(const char* field, std::size_t size) {
    if (size == 0) return {};
    const std::size_t length = strnlen(field, size);
    return std::string(field, WholeCharacters(field, length, size - 1));
}

bool SetFieldText(char* field, std::size_t size, std::string_view text) {
    // A zero-sized field can hold only the empty text.
    if (size == 0) return text.empty();
    // When text has no zero, find returns npos and substr keeps the whole text.
    const std::string_view stored = text.substr(0, text.find('\0'));
    const std::size_t n = WholeCharacters(stored.data(), stored.size(), size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, stored.data(), n);
    // False when the text was cut for length or at an inner zero: a 300-byte text in the 260-byte
    // path field keeps at most 259 bytes and returns false.
    return n == text.size();
}

std::string DefaultAccessLogPath() { return platform::DataFile(kAccessLogFileName); }

std::string AccessLogFile(const Settings& s) {
    std::string path = FieldText(s.accessLogPath);
    return path.empty() ? DefaultAccessLogPath() : path;
}

bool UserLocaleIsRussian() { return platform::MessagesLocaleName().starts_with("ru"); }

Settings DefaultSettingsRecord() {
    Settings s;
    s.startWithDesktop = 1;
    s.marker1 = 1;
    s.marker30 = 1;
    // A default path that does not fit stays empty rather than cut: a cut
    // path would name some other file. Empty means the default log.
    const std::string log = DefaultAccessLogPath();
    // The strict comparison leaves one byte for the terminator: a 259-byte path fits, while a
    // 260-byte one leaves the field empty.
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
    // Zero is allowed through; only values outside 0..65535 are replaced.
    if (s.ftpPort < 0 || s.ftpPort > 65535) {
        s.ftpPort = kDefaultPort;
        ++changed;
    }
    if (s.maxConnections < 1) {
        s.maxConnections = kDefaultMaxConnections;
        ++changed;
    }
    // A field whose strnlen equals its size holds no zero; writing back its own FieldText keeps at
    // most size - 1 bytes ending on a whole character and zero-fills the rest, counted as one
    // change per field.
    auto terminate = [&changed](auto& field) {
        if (strnlen(field.data(), field.size()) == field.size()) {
            SetFieldText(field, FieldText(field));
            ++changed;
        }
    };
    terminate(s.accessLogPath);
    terminate(s.languageName);
    terminate(s.customGreeting);
    // This runs after the terminate pass, so it sees the terminated text; a default path too long
    // for the field leaves it empty, and AccessLogFile then falls back to the default log.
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
    // A missing, unreadable or short file all return fewer than 1652 bytes here, so each takes the
    // defaults and returns false.
    if (ReadPrefix(fileName, bytes) < kSettingsSize) {
        DefaultSettings(record);
        return false;
    }
    record = FromBytes(bytes);
    // The count of repaired fields is not used, and the repaired record is not written back here;
    // it reaches the file only through a later SaveSettings.
    RepairSettings(record);
    return true;
}

bool SaveSettings(const Settings& record, const std::string& fileName) {
    const SettingsBytes bytes = ToBytes(record);
    return platform::WriteFileAtomically(fileName,
                                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string SettingsFilePath() { return platform::DataFile(kSettingsFileName); }

}  // namespace corvane::config
