#pragma once
// The language table and the language files.
//
// Every text shown to the user, and the default greeting, comes from one
// table: one text per key of config/language_keys.h, English by default,
// replaced by the chosen language file's texts. Language files are
// "<folder>/lang/*.lng" initialization files; section "Language", key
// "msgLanguage" names the language, and a file without that name is not
// offered. A key that a file lacks keeps its English text, so a partial
// translation is usable.
//
// Threads: Text() may be called from any thread; the table is guarded by a
// reader-writer lock, which LoadLanguageTexts() takes exclusively to swap in
// the new texts. The language list (Languages(), DiscoverLanguages(),
// SelectLanguage()) belongs to the main thread.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::config {

// The list has room for "Default" and 254 files; files past that are left out.
inline constexpr int kMaxLanguages = 255;

// Longest language name, in bytes: the settings record stores the chosen
// name in a 64-byte field.
inline constexpr std::size_t kMaxLanguageNameBytes = 63;

struct LanguageEntry {
    std::string name;  // display name; entry 0 is "Default"
    std::string file;  // full path; empty for entry 0 (the built-in texts)
};

struct LanguageList {
    std::vector<LanguageEntry> entries;  // 1 to kMaxLanguages entries
    int chosen = 0;
};

// The folders searched for "*.lng": data folder + "/lang", then the shipped
// languages (<prefix>/share/corvane-ftpserver/lang when installed, else
// executable folder + "/lang") when that is another folder (so a run with
// --data-dir or an installed program still finds them).
std::vector<std::string> LanguageFolders();

// Entry 0 "Default", then every file of `folders` (in that order; within a
// folder by name, ignoring case) whose msgLanguage is not empty. Two files
// that give one name are both listed. A name longer than
// kMaxLanguageNameBytes is cut at a character boundary, so the name stored
// in the settings matches it again at the next start.
LanguageList ListLanguages(const std::vector<std::string>& folders);

// Index of the first entry whose name equals `savedName` ignoring case; 0
// when none does.
int ChooseLanguage(const LanguageList& list, std::string_view savedName);

// The texts of a language file, in the order of LanguageKeys(): each key
// from its section, the English default where the file has none. An empty
// file name gives every default. Never fails.
std::vector<std::string> ReadLanguageTexts(const std::string& file);

// Fills the process-wide table with ReadLanguageTexts(file).
void LoadLanguageTexts(const std::string& file);

// The current text of `key`. A key that is not in the table gives the key
// itself, so a misspelt key shows up on screen rather than as a blank.
// Any thread.
std::string Text(std::string_view key);

// Start-up: fills the process-wide list from LanguageFolders(), chooses the
// entry named by `savedName` (the settings' languageName) and loads its
// texts. Returns the chosen index. Main thread.
int DiscoverLanguages(std::string_view savedName);

// The process-wide list. Main thread.
const LanguageList& Languages();

// Makes entry `index` the chosen one and loads its texts; an index out of
// range chooses entry 0. Main thread.
void SelectLanguage(int index);

// Name of the chosen entry ("Default" for the built-in texts). Main thread.
std::string ChosenLanguageName();

// Publishes the two folder-menu texts (msgDeleteFTPShare and
// msgShareViaCorvinFTPServer) in the system-scope store under their keys'
// names; a store that cannot be written is silently skipped. Main thread.
void PublishMenuTexts();

}  // namespace corvane::config
