/*
 * Checks the fixed table of language keys with their English defaults, the shipped .lng files, and
 * discovery of named language files across folders. It also covers choosing an entry by name
 * without regard to case, and loading texts where a file overrides only the keys it has. The texts
 * are process-wide state, so TearDown loads "" to restore the built-in defaults between tests. The
 * later tests check the bounds on name length and list size, publishing menu texts into the Qt
 * settings store, and each sample file.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <algorithm>
#include <set>

#include "config/language.h"
#include "config/language_keys.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/qt/settings_store.h"
#include "support/sample_files.h"
#include "test_support.h"

using namespace corvane::config;
using namespace corvane::config::testing;
namespace platform = corvane::platform;

namespace {

// CORVANE_SOURCE_DIR comes from the build and points at the source tree holding the shipped files.
const std::string kShippedLang = std::string(CORVANE_SOURCE_DIR) + "/lang";

std::string LangFile(const std::string& name, const std::string& body) {
    // The body is appended unchanged after the [Language] section, so tests can add further
    // sections or leave them out.
    return "[Language]\nmsgLanguage=" + name + "\n" + body;
}

class LanguageTest : public ::testing::Test {
protected:
    void TearDown() override { LoadLanguageTexts(""); }
    corvane::testing::ScratchFolder dir_;
};

}  // namespace

TEST_F(LanguageTest, KeyTableHoldsEveryKeyOnce) {
    std::set<std::string> keys;
    for (const LanguageKey& k : LanguageKeys()) {
        // Each key must start with "msg", sit in one of three sections, appear once, and have an
        // index equal to its position in the table.
        EXPECT_EQ(std::string(k.key).rfind("msg", 0), 0u) << k.key;
        EXPECT_TRUE(std::set<std::string>({"Form", "Message", "Menu"}).count(k.section)) << k.key;
        EXPECT_TRUE(keys.insert(k.key).second) << "twice: " << k.key;
        EXPECT_EQ(LanguageKeyIndex(k.key), static_cast<int>(keys.size() - 1));
    }
    // The table holds 128 keys in all.
    EXPECT_EQ(keys.size(), 128u);
    EXPECT_EQ(LanguageKeyIndex("msgNoSuchKey"), -1);
    EXPECT_EQ(Text("msgInformationText"),
              "How to access in this folder? Just press \"Start\" button, \"Run\" then type:");
    EXPECT_EQ(Text("msgDontShowInfo"), "Don`t show again");
    // An unknown key yields its own name instead of an empty text.
    EXPECT_EQ(Text("msgNoSuchKey"), "msgNoSuchKey");
}

TEST_F(LanguageTest, ShippedFilesCarryEveryKey) {
    const platform::IniFile english = platform::IniFile::Open(kShippedLang + "/english.lng");
    const platform::IniFile russian = platform::IniFile::Open(kShippedLang + "/russian.lng");
    EXPECT_EQ(english.Read(kLanguageSection, kLanguageNameKey, ""), "English");
    EXPECT_EQ(russian.Read(kLanguageSection, kLanguageNameKey, ""), kRussianLanguageName);
    for (const LanguageKey& k : LanguageKeys()) {
        EXPECT_TRUE(english.Has(k.section, k.key)) << k.key;
        EXPECT_EQ(english.Read(k.section, k.key, ""), k.englishDefault) << k.key;
        EXPECT_TRUE(russian.Has(k.section, k.key)) << k.key;
        // The Russian values are only required to be non-empty, since they are translations and
        // cannot equal the English defaults.
        EXPECT_FALSE(russian.Read(k.section, k.key, "").empty()) << k.key;
    }
    // The build puts them beside the program, where it looks for them.
    const std::string built = platform::ExecutableFolder() + "/../lang";
    // The lang folder beside the built program must hold both files.
    EXPECT_TRUE(platform::FileExists(built + "/english.lng"));
    EXPECT_TRUE(platform::FileExists(built + "/russian.lng"));
}

TEST_F(LanguageTest, DiscoveryListsEveryNamedFileInOrder) {
    platform::SetDataFolder(dir_.Path());
    const std::string data = dir_.File("lang");
    const std::string shipped = dir_.File("shipped");
    // mkdir -p creates both folders at once; the quotes keep paths with spaces intact.
    std::system(("mkdir -p '" + data + "' '" + shipped + "'").c_str());
    WriteFile(data + "/b.lng", LangFile("DEUTSCH", "[Form]\nmsgOK=Zweite\n"));
    WriteFile(data + "/a.lng", LangFile("Deutsch", "[Form]\nmsgOK=Erste\n"));
    // The upper-case suffix is still found. The files with no name or an empty name, and notes.txt
    // by its suffix, are left out.
    WriteFile(data + "/C.LNG", LangFile("Caps", ""));
    WriteFile(data + "/noname.lng", "[Form]\nmsgOK=Nameless\n");
    WriteFile(data + "/emptyname.lng", LangFile("", "[Form]\nmsgOK=Empty\n"));
    WriteFile(data + "/partial.lng", LangFile("Partial", "[Form]\nmsgOK=Fine\n"));
    WriteFile(data + "/notes.txt", LangFile("Text", ""));
    WriteFile(shipped + "/english.lng", LangFile("Second", ""));

    const LanguageList list = ListLanguages({data, shipped});
    std::vector<std::string> names, files;
    for (const LanguageEntry& e : list.entries) {
        names.push_back(e.name);
        files.push_back(e.file);
    }
    // Index 0 is always "Default" with an empty file name. Then come the first folder's files,
    // sorted by file name without regard to case (a, b, C, partial), then the second folder's. The
    // two spellings of Deutsch are both listed.
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Deutsch", "DEUTSCH", "Caps", "Partial", "Second"}));
    EXPECT_EQ(files, (std::vector<std::string>{"", data + "/a.lng", data + "/b.lng", data + "/C.LNG",
                                               data + "/partial.lng", shipped + "/english.lng"}));

    // Two files of one name: the first one is chosen, matched without case.
    EXPECT_EQ(ChooseLanguage(list, "deutsch"), 1);
    // "SECOND" picks the entry from the shipped folder.
    EXPECT_EQ(ChooseLanguage(list, "SECOND"), 5);
    // An unknown or empty name falls back to entry 0, Default.
    EXPECT_EQ(ChooseLanguage(list, "Gone"), 0);
    EXPECT_EQ(ChooseLanguage(list, ""), 0);

    // A partial file changes only the texts it has.
    LoadLanguageTexts(data + "/partial.lng");
    // Only msgOK changes; the other keys keep their built-in English texts.
    EXPECT_EQ(Text("msgOK"), "Fine");
    EXPECT_EQ(Text("msgCancel"), "Cancel");
    EXPECT_EQ(Text("msgBusyPort"), "Please unload other FTP SERVER and restart program!");
    LoadLanguageTexts("");
    EXPECT_EQ(Text("msgOK"), "OK");
    // A missing file leaves the defaults in place instead of failing.
    LoadLanguageTexts(data + "/vanished.lng");
    EXPECT_EQ(Text("msgOK"), "OK");

    // The process-wide list at start-up searches the data folder first.
    EXPECT_EQ(LanguageFolders().front(), data);
    // "DEUTSCH" matches a.lng first, so index 1 is chosen and loaded. The chosen name comes back
    // in the entry's own spelling.
    EXPECT_EQ(DiscoverLanguages("DEUTSCH"), 1);
    EXPECT_EQ(Text("msgOK"), "Erste");
    EXPECT_EQ(ChosenLanguageName(), "Deutsch");
    // An index past the end falls back to Default and its texts.
    SelectLanguage(99);
    EXPECT_EQ(ChosenLanguageName(), "Default");
    EXPECT_EQ(Text("msgOK"), "OK");
}

TEST_F(LanguageTest, NamesAndCountStayWithinTheirBounds) {
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "Ж";  // 80 bytes
    WriteFile(dir_.File("long.lng"), LangFile(longName, ""));
    LanguageList list = ListLanguages({dir_.Path()});
    ASSERT_EQ(list.entries.size(), 2u);
    // A 64-byte field holds 63 bytes, but 63 would split the 32nd two-byte letter, so the name is
    // cut to 62 bytes, or 31 whole letters.
    EXPECT_EQ(list.entries[1].name, longName.substr(0, 62));

    // The name, stored in the settings and read back, finds the file again.
    Settings s;
    SetFieldText(s.languageName, list.entries[1].name);
    // Because the name was already cut to fit the settings field, storing it and reading it back
    // gives the same text, and the entry is found again.
    EXPECT_EQ(ChooseLanguage(list, FieldText(s.languageName)), 1);

    // 300 files plus Default exceed the cap, and the list stops at kMaxLanguages entries.
    for (int i = 0; i < 300; ++i) WriteFile(dir_.File("f" + std::to_string(1000 + i) + ".lng"), LangFile("L", ""));
    list = ListLanguages({dir_.Path()});
    EXPECT_EQ(list.entries.size(), static_cast<std::size_t>(kMaxLanguages));
}

TEST_F(LanguageTest, MenuTextsArePublished) {
    // The system-scope native path of QSettings is pointed into the scratch folder before the
    // texts are published.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, QString::fromStdString(dir_.File("system")));
    LoadLanguageTexts(kShippedLang + "/russian.lng");
    PublishMenuTexts();
    EXPECT_EQ(platform::PublishedValue("msgDeleteFTPShare"), Text("msgDeleteFTPShare"));
    EXPECT_EQ(platform::PublishedValue("msgShareViaCorvinFTPServer"), Text("msgShareViaCorvinFTPServer"));
    // This proves the published values are the loaded Russian texts, not the English defaults.
    EXPECT_NE(Text("msgDeleteFTPShare"), "Delete FTP Share");
}

// Every sample language file: whether it is offered and under which name,
// and the texts it gives (defaults where it has none), bad lines and bytes
// notwithstanding.
TEST_F(LanguageTest, SampleFilesGiveNamesAndTexts) {
    const std::string folder = corvane::testing::SampleFolder("language");
    const auto text = [](const std::vector<std::string>& texts, const char* key) {
        // at() throws if the key is unknown, since -1 cast to size_t is out of range.
        return texts.at(static_cast<std::size_t>(LanguageKeyIndex(key)));
    };
    const std::string ok = "OK";
    const std::string cancel = "Cancel";
    const std::string error = "Error!";
    struct Row {
        std::string file;
        std::string offeredAs;  // empty: not offered
        std::string ok, cancel, error;
    };
    const std::vector<Row> rows = {
        {"good.lng", "Sample", "Fine", "  Quoted  ", "Oops"},
        {"name_missing.lng", "", "Nameless", cancel, error},
        {"name_empty.lng", "", "Empty", cancel, error},
        {"empty.lng", "", ok, cancel, error},
        {"bad_lines.lng", "Lines", "Spaced", cancel, error},
        {"bad_encoding.lng", "Bytes\xff\xfe", "a", "\xc3", error},
        {"crlf.lng", "Crlf", "Ok", cancel, error},
        {"wrong_sections.lng", "Misplaced", ok, cancel, error},
        {"garbage.lng", "", ok, cancel, error},
    };
    // The rows must name exactly the files in the sample folder, so adding a sample without a row
    // fails here.
    EXPECT_EQ(corvane::testing::RowNames(rows), corvane::testing::SampleNames("language"));

    const LanguageList list = ListLanguages({folder});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = folder + "/" + row.file;
        const auto entry = std::find_if(list.entries.begin(), list.entries.end(),
                                        [&](const LanguageEntry& e) { return e.file == path; });
        if (row.offeredAs.empty()) {
            EXPECT_EQ(entry, list.entries.end());
        } else {
            ASSERT_NE(entry, list.entries.end());
            EXPECT_EQ(entry->name, row.offeredAs);
        }
        // Every file, listed or not, yields one text per key, with defaults where a key is
        // missing. Broken bytes such as a lone 0xC3 are kept as they are.
        const std::vector<std::string> texts = ReadLanguageTexts(path);
        ASSERT_EQ(texts.size(), kLanguageKeyCount);
        EXPECT_EQ(text(texts, "msgOK"), row.ok);
        EXPECT_EQ(text(texts, "msgCancel"), row.cancel);
        EXPECT_EQ(text(texts, "msgError"), row.error);
        // Only good.lng overrides msgDeleteFTPShare.
        EXPECT_EQ(text(texts, "msgDeleteFTPShare"), row.file == "good.lng" ? "Unshare" : "Delete FTP Share");
    }
}
