/*
 * Keeps the process-wide text table and language list. DiscoverLanguages builds the list from
 * LanguageFolders with ListLanguages, picks the saved name with ChooseLanguage, and has
 * SelectLanguage load that file's texts into the table. Text looks a key up by its index in
 * LanguageKeys under a shared lock. LoadLanguageTexts reads the file first and only swaps the new
 * vector in under the exclusive lock. The list has no lock of its own.
 */
#include "language.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "config/language_keys.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/qt/settings_store.h"
#include "platform/text.h"

namespace corvane::config {

namespace {

constexpr std::string_view kLanguageSuffix = ".lng";

std::vector<std::string> DefaultTexts() {
    std::vector<std::string> texts;
    texts.reserve(kLanguageKeyCount);
    for (const LanguageKey& k : LanguageKeys()) texts.emplace_back(k.englishDefault);
    return texts;
}

// The table of texts and the lock that guards it.
struct TextTable {
    std::shared_mutex lock;
    // Starts with the English defaults, so Text works before any language is loaded. The vector
    // always holds kLanguageKeyCount entries, which the index in Text relies on.
    std::vector<std::string> texts = DefaultTexts();
};

TextTable& Table() {
    static TextTable table;
    return table;
}

LanguageList& ProcessList() {
    // Entry 0 is the built-in texts with an empty file name, which ReadLanguageTexts maps to the
    // defaults.
    static LanguageList list{{{kDefaultLanguageName, ""}}, 0};
    return list;
}

// Two names of one existing folder give the same key; a folder that does not
// exist keeps its name (it lists nothing either way).
std::string SameFolderKey(const std::string& folder) { return platform::RealPath(folder).value_or(folder); }

// Passes the name through a field of kMaxLanguageNameBytes + 1 bytes, so the listed name is cut as
// the settings field cuts it. The saved name then matches it again at the next start.
std::string BoundedName(const std::string& name) {
    char field[kMaxLanguageNameBytes + 1];
    SetFieldText(field, sizeof field, name);
    return FieldText(field, sizeof field);
}

// The language files of one folder, by name ignoring case (bytes break ties)
// so that the order does not depend on the file system.
std::vector<std::string> LanguageFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Lists every file (empty suffix) and keeps those ending in .lng in any case. A file named
    // just ".lng" fails the length test.
    for (std::string& name : platform::ListFilesWithSuffix(folder, "")) {
        if (name.size() > kLanguageSuffix.size() && platform::EndsWithNoCase(name, kLanguageSuffix))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = platform::CompareNoCase(a, b);
        // Names equal ignoring case, such as "de.lng" and "DE.lng", fall back to byte order so the
        // order is total.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

}  // namespace

std::vector<std::string> LanguageFolders() {
    std::vector<std::string> folders{platform::DataFile("lang")};
    const std::string shippedFolder = platform::ShippedFilesFolder();
    // A shipped folder of "/" would otherwise give "//lang"; it becomes "/lang".
    const std::string shipped = (shippedFolder == "/" ? "" : shippedFolder) + "/lang";
    // Compared by real path so one folder reached by two names is searched once; otherwise each of
    // its languages would be listed twice.
    if (SameFolderKey(shipped) != SameFolderKey(folders.front())) folders.push_back(shipped);
    return folders;
}

LanguageList ListLanguages(const std::vector<std::string>& folders) {
    LanguageList list{{{kDefaultLanguageName, ""}}, 0};
    for (const std::string& folder : folders) {
        for (const std::string& name : LanguageFilesIn(folder)) {
            // Checked before adding, so the list stops at kMaxLanguages entries, Default included.
            if (static_cast<int>(list.entries.size()) >= kMaxLanguages) return list;
            const std::string file = folder + "/" + name;
            const std::string display =
                BoundedName(platform::ReadIniString(file, kLanguageSection, kLanguageNameKey, ""));
            // A file with a missing or empty msgLanguage gives an empty name and is left out.
            if (!display.empty()) list.entries.push_back({display, file});
        }
    }
    return list;
}

int ChooseLanguage(const LanguageList& list, std::string_view savedName) {
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (platform::EqualsNoCase(list.entries[i].name, savedName)) return static_cast<int>(i);
    }
    return 0;
}

std::vector<std::string> ReadLanguageTexts(const std::string& file) {
    if (file.empty()) return DefaultTexts();
    const platform::IniFile ini = platform::IniFile::Open(file);
    std::vector<std::string> texts;
    texts.reserve(kLanguageKeyCount);
    for (const LanguageKey& k : LanguageKeys()) texts.push_back(ini.Read(k.section, k.key, k.englishDefault));
    return texts;
}

void LoadLanguageTexts(const std::string& file) {
    std::vector<std::string> texts = ReadLanguageTexts(file);  // read outside the lock
    TextTable& table = Table();
    std::unique_lock<std::shared_mutex> lock(table.lock);
    table.texts.swap(texts);
}

std::string Text(std::string_view key) {
    const int i = LanguageKeyIndex(key);
    // An unknown key returns at once without taking the lock.
    if (i < 0) return std::string(key);
    TextTable& table = Table();
    std::shared_lock<std::shared_mutex> lock(table.lock);
    return table.texts[static_cast<std::size_t>(i)];
}

int DiscoverLanguages(std::string_view savedName) {
    LanguageList& list = ProcessList();
    list = ListLanguages(LanguageFolders());
    SelectLanguage(ChooseLanguage(list, savedName));
    return list.chosen;
}

const LanguageList& Languages() { return ProcessList(); }

void SelectLanguage(int index) {
    LanguageList& list = ProcessList();
    // An out-of-range index falls back to 0, so the lookup below stays in range. The entries
    // always hold at least Default.
    list.chosen = index >= 0 && index < static_cast<int>(list.entries.size()) ? index : 0;
    LoadLanguageTexts(list.entries[static_cast<std::size_t>(list.chosen)].file);
}

std::string ChosenLanguageName() {
    const LanguageList& list = ProcessList();
    return list.entries[static_cast<std::size_t>(list.chosen)].name;
}

void PublishMenuTexts() {
    for (const char* key : {"msgDeleteFTPShare", "msgShareViaCorvinFTPServer"}) platform::PublishValue(key, Text(key));
}

}  // namespace corvane::config
