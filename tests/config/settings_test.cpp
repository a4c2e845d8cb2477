/*
 * Covers the fixed 1652-byte settings record: the byte offset of each field in its image,
 * byte-exact round trips through memory and the file, and defaults derived from the data folder
 * and the locale variables. It also covers how damaged files are repaired field by field or fall
 * back to the defaults, and how text fields are bounded and cut only at whole UTF-8 characters.
 * The remaining tests cover autostart changes that need permission, saves that leave no extra
 * files, and the shared current-settings copy read by other threads while it is replaced. The
 * fixture gives each test its own data folder, autostart folder and English locale through
 * ScopedEnv.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "config/current_settings.h"
#include "config/settings.h"
#include "platform/autostart.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "support/sample_files.h"
#include "test_support.h"

using namespace corvane::config;
using namespace corvane::config::testing;
namespace platform = corvane::platform;

namespace {

// Every test runs with its own data folder, autostart folder and an English
// locale, so nothing leaks into the user's files.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The autostart entry lands under XDG_CONFIG_HOME, so it goes into the scratch folder.
        env_.Set("XDG_CONFIG_HOME", (dir_.File("config")).c_str());
        // Passing nullptr removes the variable, so LANG alone decides and the default language is
        // English.
        env_.Set("LC_ALL", nullptr);
        env_.Set("LC_MESSAGES", nullptr);
        env_.Set("LANG", "en_US.UTF-8");
        // The default log path and the settings file path are both derived from this folder.
        platform::SetDataFolder(dir_.Path());
    }

    corvane::testing::ScratchFolder dir_;
    ScopedEnv env_;
};

std::string Image(const Settings& s) {
    const SettingsBytes b = ToBytes(s);
    // Gives the raw image as a string, so it can be compared with file contents.
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A record whose every field holds a value of its own.
Settings Distinct() {
    // Every one-byte field gets its own value (0x11 to 0x1C), so a field written at another
    // field's offset shows up in the offset table.
    Settings s;
    s.startWithDesktop = 0x11;
    s.marker1 = 0x12;
    s.showConnectBalloon = 0x13;
    // Ramps in the reserved arrays let the test check both the first and the last byte of each
    // range.
    for (std::size_t i = 0; i < s.reserved3.size(); ++i) s.reserved3[i] = static_cast<std::uint8_t>(0x40 + i);
    s.dropMissingShares = 0x14;
    s.deleteToTrash = 0x15;
    s.marker30 = 0x16;
    for (std::size_t i = 0; i < s.reserved31.size(); ++i) s.reserved31[i] = static_cast<std::uint8_t>(0x80 + i);
    SetFieldText(s.accessLogPath, "/var/log/ftp.log");
    SetFieldText(s.languageName, "Русский");
    s.showStartupBalloon = 0x17;
    s.showFileBalloon = 0x18;
    s.blockAnonymous = 0x19;
    s.showHiddenFiles = 0x1A;
    for (std::size_t i = 0; i < s.reserved487.size(); ++i) s.reserved487[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    s.showShareInfo = 0x1B;
    // Every byte of the port and of the limit differs, so byte order is visible: the port is
    // stored as CD AB 00 00.
    s.ftpPort = 0xABCD;
    s.maxConnections = 0x01020304;
    s.useCustomGreeting = 0x1C;
    SetFieldText(s.customGreeting, "Hello\r\nthere");
    s.padding = {0xA1, 0xA2, 0xA3};
    return s;
}

}  // namespace

TEST_F(SettingsTest, EveryFieldSitsAtItsOffset) {
    const SettingsBytes b = ToBytes(Distinct());
    struct Byte {
        std::size_t at;
        std::uint8_t value;
    };
    // The texts fill the gaps between these offsets: the log path takes 260 bytes (159 to 418),
    // the language 64 (419 to 482) and the greeting 1024 (625 to 1648), before the three padding
    // bytes.
    const Byte bytes[] = {
        {0, 0x11},   {1, 0x12},    {2, 0x13},          {3, 0x40},         {27, 0x40 + 24}, {28, 0x14},
        {29, 0x15},  {30, 0x16},   {31, 0x80},         {158, 0x80 + 127}, {483, 0x17},     {484, 0x18},
        {485, 0x19}, {486, 0x1A},  {487, 0x00 ^ 0x5A}, {614, 127 ^ 0x5A}, {615, 0x1B},     {616, 0xCD},
        {617, 0xAB}, {618, 0x00},  {619, 0x00},                      // little-endian port
        {620, 0x04}, {621, 0x03},  {622, 0x02},        {623, 0x01},  // little-endian limit
        {624, 0x1C}, {1649, 0xA1}, {1650, 0xA2},       {1651, 0xA3},
    };
    for (const Byte& x : bytes) EXPECT_EQ(b[x.at], x.value) << "offset " << x.at;

    struct Text {
        std::size_t at;
        const char* text;
    };
    const Text texts[] = {{159, "/var/log/ftp.log"}, {419, "Русский"}, {625, "Hello\r\nthere"}};
    for (const Text& t : texts) {
        // The comparison covers strlen+1 bytes, so the terminating zero is checked too.
        EXPECT_EQ(std::memcmp(b.data() + t.at, t.text, std::strlen(t.text) + 1), 0) << "offset " << t.at;
    }
}

TEST_F(SettingsTest, ImageRoundTripsByteForByte) {
    // Any image, reserved ranges and the bytes after a text's zero included.
    SettingsBytes image;
    // A linear congruential generator with a fixed seed gives the same pseudo-random image on
    // every run.
    std::uint32_t x = 12345;
    for (auto& byte : image) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(x >> 16);
    }
    // Even a random image survives FromBytes and ToBytes unchanged, so the conversions never
    // repair anything; repair is left to loading.
    EXPECT_EQ(ToBytes(FromBytes(image)), image);
    EXPECT_EQ(FromBytes(ToBytes(Distinct())), Distinct());

    // Through the file: exactly the 1652 bytes, nothing before or after.
    const std::string file = dir_.File("corvane-ftpserver.cfg");
    ASSERT_TRUE(SaveSettings(Distinct(), file));
    // The file holds exactly the image.
    EXPECT_EQ(ReadFile(file), Image(Distinct()));
    Settings loaded;
    ASSERT_TRUE(LoadSettings(loaded, file));
    EXPECT_EQ(loaded, Distinct());
    // The settings file path is derived from the data folder.
    EXPECT_EQ(SettingsFilePath(), dir_.File("corvane-ftpserver.cfg"));
}

TEST_F(SettingsTest, DefaultsAreTheDocumentedValues) {
    SettingsBytes expected{};
    // In the defaults, the flags at these six offsets are 1 and every other byte outside the
    // numbers and texts is zero.
    for (std::size_t at : {0, 1, 30, 483, 486, 615}) expected[at] = 1;
    // The port is 21 and the connection limit 50, both in their low bytes.
    expected[616] = 21;
    expected[620] = 50;
    const std::string log = dir_.File("corvane-ftpserver.log");
    std::memcpy(expected.data() + 159, log.data(), log.size());
    std::memcpy(expected.data() + 419, "Default", 7);
    EXPECT_EQ(ToBytes(DefaultSettingsRecord()), expected);
    // AccessLogFile gives the log path stored in the record.
    EXPECT_EQ(AccessLogFile(DefaultSettingsRecord()), log);

    // A Russian LANG switches the default language name.
    env_.Set("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(FieldText(DefaultSettingsRecord().languageName), "Русский");
}

TEST_F(SettingsTest, RussianLocaleFollowsTheLibraryOrder) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        bool russian;
    };
    // The first non-empty variable among LC_ALL, LC_MESSAGES and LANG decides. A language part of
    // ru counts whatever the country or encoding, and "C" in LC_ALL hides a Russian LANG.
    const Case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "ru_RU.UTF-8", false},     // LC_ALL wins
        {nullptr, "ru_UA.UTF-8", "en_GB", true},  // then LC_MESSAGES
        {"", "", "ru", true},                     // empty values do not count
        {"ru_RU.KOI8-R", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh ScopedEnv, so the variables of one case do not carry into the
        // next.
        ScopedEnv env;
        env.Set("LC_ALL", c.all);
        env.Set("LC_MESSAGES", c.messages);
        env.Set("LANG", c.lang);
        EXPECT_EQ(UserLocaleIsRussian(), c.russian)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(SettingsTest, DefaultsTurnAutostartOn) {
    // With permission, a load that falls back to the defaults also writes an autostart entry that
    // names this program. The permission is switched off again at the end, so later tests do not
    // write entries.
    platform::PermitAutostartChanges(true);
    Settings s;
    EXPECT_FALSE(LoadSettings(s, dir_.File("missing.cfg")));
    EXPECT_EQ(s, DefaultSettingsRecord());
    EXPECT_EQ(platform::AutostartEntryPath(), dir_.File("config/autostart/corvane-ftpserver.desktop"));
    EXPECT_TRUE(platform::AutostartEntryNames(platform::ExecutablePath()));
    platform::PermitAutostartChanges(false);
}

// A headless run, a test or a report gets the same defaults but leaves the
// user's desktop session alone.
TEST_F(SettingsTest, DefaultsLeaveAutostartAloneUnlessPermitted) {
    Settings s;
    EXPECT_FALSE(LoadSettings(s, dir_.File("missing.cfg")));
    EXPECT_EQ(s, DefaultSettingsRecord());
    // Without permission the same fallback creates no entry file.
    EXPECT_FALSE(std::filesystem::exists(platform::AutostartEntryPath()));
}

TEST_F(SettingsTest, DefaultLogPathThatDoesNotFitIsLeftEmptyNotCut) {
    // A 301-character folder plus the log name does not fit the 260-byte field. The field is left
    // empty rather than holding a cut path, and AccessLogFile still builds the full path from the
    // data folder.
    const std::string longFolder = "/" + std::string(300, 'd');
    platform::SetDataFolder(longFolder);
    const Settings s = DefaultSettingsRecord();
    EXPECT_EQ(FieldText(s.accessLogPath), "");
    EXPECT_EQ(AccessLogFile(s), longFolder + "/corvane-ftpserver.log");
}

TEST_F(SettingsTest, DamagedFilesGiveDefaultsOrWhatIsValid) {
    // The base image has values that differ from the defaults, so each check can tell a field that
    // was repaired from one reset wholesale.
    Settings base = DefaultSettingsRecord();
    base.ftpPort = 2121;
    base.showFileBalloon = 1;
    SetFieldText(base.customGreeting, "Hello");
    const std::string good = Image(base);

    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string image = good;
        // Replaces bytes in place at an offset, keeping the image 1652 bytes long.
        image.replace(at, bytes.size(), bytes);
        return image;
    };
    auto int32 = [](std::int32_t v) {
        std::string s(4, '\0');
        // Writes a value as four little-endian bytes, matching the stored number fields.
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
        return s;
    };
    std::string cyrillic;
    for (int i = 0; i < 32; ++i) cyrillic += "Я";  // 64 bytes: fills the field, no zero

    struct Case {
        const char* name;
        std::string bytes;
        bool fromFile;
        std::function<void(const Settings&)> check;
    };
    const Case cases[] = {
        {"empty", "", false, [](const Settings& s) { EXPECT_EQ(s, DefaultSettingsRecord()); }},
        {"one byte short", good.substr(0, 1651), false,
         [](const Settings& s) { EXPECT_EQ(s, DefaultSettingsRecord()); }},
        {"exact", good, true, [&](const Settings& s) { EXPECT_EQ(s, base); }},
        {"longer: first 1652 bytes", good + "trailing junk", true, [&](const Settings& s) { EXPECT_EQ(s, base); }},
        {"port above 65535", patched(616, int32(70000)), true,
         [&](const Settings& s) {
             // Only the bad port returns to 21; the greeting and the balloon flag from the file
             // survive.
             EXPECT_EQ(s.ftpPort, 21);
             EXPECT_EQ(FieldText(s.customGreeting), "Hello");
             EXPECT_EQ(s.showFileBalloon, 1);
         }},
        {"negative port", patched(616, int32(-1)), true, [](const Settings& s) { EXPECT_EQ(s.ftpPort, 21); }},
        {"port 0 (any free port) kept", patched(616, int32(0)), true,
         [](const Settings& s) { EXPECT_EQ(s.ftpPort, 0); }},
        {"connection limit 0", patched(620, int32(0)), true,
         [](const Settings& s) { EXPECT_EQ(s.maxConnections, 50); }},
        {"negative connection limit", patched(620, int32(-7)), true,
         [](const Settings& s) { EXPECT_EQ(s.maxConnections, 50); }},
        {"texts without their zero",
         patched(159, std::string(260, 'A') + std::string(64, 'B')).replace(625, 1024, std::string(1024, 'C')), true,
         [](const Settings& s) {
             // A text field without a zero keeps all but its last byte, and that byte is forced to
             // zero: 259, 63 and 1023 bytes.
             EXPECT_EQ(FieldText(s.accessLogPath), std::string(259, 'A'));
             EXPECT_EQ(FieldText(s.languageName), std::string(63, 'B'));
             EXPECT_EQ(FieldText(s.customGreeting), std::string(1023, 'C'));
             EXPECT_EQ(s.accessLogPath.back(), '\0');
             EXPECT_EQ(s.languageName.back(), '\0');
             EXPECT_EQ(s.customGreeting.back(), '\0');
         }},
        {"text cut inside a character", patched(419, cyrillic), true,
         [&](const Settings& s) { EXPECT_EQ(FieldText(s.languageName), cyrillic.substr(0, 62)); }},
        {"empty access log path", patched(159, std::string(260, '\0')), true,
         [&](const Settings& s) { EXPECT_EQ(FieldText(s.accessLogPath), dir_.File("corvane-ftpserver.log")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_.File("damaged.cfg");
        WriteFile(file, c.bytes);
        // Each case starts from Distinct. A load that left fields untouched, or only half reset
        // them, would then fail the check.
        Settings s = Distinct();
        EXPECT_EQ(LoadSettings(s, file), c.fromFile);
        c.check(s);
    }

    Settings s = Distinct();
    // A folder at that path cannot be read, so the load returns false and gives the defaults.
    EXPECT_FALSE(LoadSettings(s, dir_.Path()));  // a folder by that name
    EXPECT_EQ(s, DefaultSettingsRecord());
}

// Every sample settings file: what loads, what is repaired, what falls back
// to the defaults. Whatever a file holds, the loaded record needs no repair.
TEST_F(SettingsTest, SampleFilesLoadOrFallBack) {
    // The raw bytes of good.cfg give the expected record independently of LoadSettings.
    const std::string good = ReadFile(corvane::testing::SampleFolder("settings") + "/good.cfg");
    ASSERT_EQ(good.size(), kSettingsSize);
    SettingsBytes goodBytes{};
    std::copy(good.begin(), good.end(), goodBytes.begin());
    const Settings goodRecord = FromBytes(goodBytes);
    const auto defaults = [](const Settings& s) { EXPECT_EQ(s, DefaultSettingsRecord()); };
    const auto asGood = [&](const Settings& s) { EXPECT_EQ(s, goodRecord); };
    // The good record with only the named changes.
    const auto goodExcept = [&](std::function<void(Settings&)> change) {
        // goodRecord is captured by reference, so these checks only work while this test's local
        // is alive; they run in the loop below.
        return [&goodRecord, change](const Settings& s) {
            Settings expected = goodRecord;
            change(expected);
            EXPECT_EQ(s, expected);
        };
    };
    struct Row {
        std::string file;
        bool fromFile;
        std::function<void(const Settings&)> check;
    };
    const std::vector<Row> rows = {
        {"good.cfg", true,
         [&](const Settings& s) {
             EXPECT_EQ(s.ftpPort, 2121);
             EXPECT_EQ(s.maxConnections, 7);
             EXPECT_EQ(FieldText(s.accessLogPath), "/var/log/corvane/access.log");
             EXPECT_EQ(FieldText(s.languageName), "English");
             EXPECT_EQ(FieldText(s.customGreeting), "Welcome\r\nto the server");
             EXPECT_EQ(s.reserved31[1], 7);
             // Saving the loaded record reproduces the file byte for byte, reserved bytes
             // included.
             EXPECT_EQ(Image(s), good);  // saved back byte for byte
         }},
        {"empty.cfg", false, defaults},
        {"one_byte_short.cfg", false, defaults},
        {"trailing_bytes.cfg", true, asGood},
        {"port_out_of_range.cfg", true, goodExcept([](Settings& s) { s.ftpPort = 21; })},
        {"limits_negative.cfg", true, goodExcept([](Settings& s) {
             s.ftpPort = 21;
             s.maxConnections = 50;
         })},
        {"texts_unterminated.cfg", true, goodExcept([](Settings& s) {
             SetFieldText(s.accessLogPath, std::string(259, 'a'));
             SetFieldText(s.languageName, std::string(63, 'b'));
             SetFieldText(s.customGreeting, std::string(1023, 'c'));
         })},
        {"text_cut_in_character.cfg", true,
         goodExcept([](Settings& s) { SetFieldText(s.languageName, std::string(62, 'x')); })},
        {"log_path_empty.cfg", true,
         goodExcept([&](Settings& s) { SetFieldText(s.accessLogPath, dir_.File("corvane-ftpserver.log")); })},
        {"garbage.cfg", true,
         [](const Settings& s) {
             // Garbage content cannot be predicted, so only the ranges that repair enforces are
             // checked.
             EXPECT_GE(s.ftpPort, 0);
             EXPECT_LE(s.ftpPort, 65535);
             EXPECT_GE(s.maxConnections, 1);
         }},
    };
    EXPECT_EQ(corvane::testing::RowNames(rows), corvane::testing::SampleNames("settings"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Settings s = Settings();
        EXPECT_EQ(LoadSettings(s, corvane::testing::SampleFolder("settings") + "/" + row.file), row.fromFile);
        row.check(s);
        Settings again = s;
        // RepairSettings returns 0 for every loaded record, so LoadSettings has already left
        // nothing to repair.
        EXPECT_EQ(RepairSettings(again), 0);
    }
}

TEST_F(SettingsTest, FailedSaveLeavesNothingBehind) {
    EXPECT_FALSE(SaveSettings(Distinct(), dir_.File("no-such-folder/corvane-ftpserver.cfg")));
    // A failed save into a missing folder does not create that folder.
    EXPECT_FALSE(platform::FolderExists(dir_.File("no-such-folder")));

    const std::string file = dir_.File("corvane-ftpserver.cfg");
    WriteFile(file, "old contents");
    ASSERT_TRUE(SaveSettings(DefaultSettingsRecord(), file));
    EXPECT_EQ(ReadFile(file), Image(DefaultSettingsRecord()));
    // Listing with an empty suffix shows every file, so a save that left any other file in the
    // folder would fail here.
    EXPECT_EQ(platform::ListFilesWithSuffix(dir_.Path(), ""), std::vector<std::string>{"corvane-ftpserver.cfg"});
}

TEST_F(SettingsTest, TextFieldsAreBoundedAndCutAtCharacters) {
    std::array<char, 8> field{};
    EXPECT_TRUE(SetFieldText(field, "abc"));
    EXPECT_EQ(FieldText(field), "abc");
    // Seven bytes are usable. "абвг" needs 8, and a cut at 7 would split the fourth letter, so 6
    // bytes are kept and the call returns false.
    EXPECT_FALSE(SetFieldText(field, "абвг"));  // 8 bytes; 7 fit, the 4th letter would be cut
    EXPECT_EQ(FieldText(field), "абв");
    EXPECT_EQ(field[6], '\0');
    // An embedded zero ends the text, and the call returns false because the text was cut.
    EXPECT_FALSE(SetFieldText(field, std::string("ab\0cd", 5)));  // a zero ends the text
    EXPECT_EQ(FieldText(field), "ab");
    EXPECT_EQ(field[3], '\0');  // the rest is cleared, not left from before
}

TEST_F(SettingsTest, ReadersAlwaysSeeAWholeRecord) {
    Settings a = DefaultSettingsRecord();
    a.ftpPort = 1000;
    // The two records differ in both the port and a 1000-byte greeting. A reader that copied half
    // of one and half of the other would see a greeting that does not match its port.
    SetFieldText(a.customGreeting, std::string(1000, 'a'));
    Settings b = a;
    b.ftpPort = 2000;
    SetFieldText(b.customGreeting, std::string(1000, 'b'));
    SetCurrentSettings(a);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    auto reader = [&] {
        while (!done) {
            const Settings s = CurrentSettings();
            const char expected = s.ftpPort == 1000 ? 'a' : 'b';
            // Only the first and last greeting bytes are compared with the port. A copy torn
            // anywhere between them would still show at one of the two ends.
            if (s.customGreeting[0] != expected || s.customGreeting[999] != expected) ++torn;
        }
    };
    std::thread r1(reader), r2(reader);
    for (int i = 0; i < 20000; ++i) {
        // Odd steps replace the record outright, alternating between a and b. Even steps flip it
        // through the update callback, so both write paths run against the readers.
        if (i % 2)
            SetCurrentSettings(i % 4 == 1 ? a : b);
        else
            UpdateCurrentSettings([&](Settings& s) { s = (s.ftpPort == 1000) ? b : a; });
    }
    done = true;
    r1.join();
    r2.join();
    EXPECT_EQ(torn, 0);
    // Puts the defaults back, so later tests do not read this test's record.
    SetCurrentSettings(DefaultSettingsRecord());
}
