/*
 * Serves the statistics' captions and action names by key from a map that starts as the English
 * defaults. A lookup can replace the text of any key, one key at a time, when the object is built.
 * After that, Get only reads the map.
 */
#include "stats/stats_texts.h"

namespace corvane::stats {

UnknownTextKey::UnknownTextKey(std::string_view key)
    : std::invalid_argument("no statistics text has the key " + std::string(key)) {}

const std::map<std::string, std::string, std::less<>>& StatsTexts::DefaultTexts() {
    // Built once on first call and shared by every StatsTexts. The transparent std::less<> lets
    // Get find a string_view key without first building a std::string.
    static const std::map<std::string, std::string, std::less<>> kDefaults = {
        // Column captions and filter fields.
        {"msgHost", "Host"},
        {"msgPath", "Path"},
        {"msgShares", "Shares"},
        {"msgFile", "File"},
        {"msgLogin", "Login"},
        {"msgAction", "Action"},
        {"msgUser", "User"},
        {"msgTime", "Time"},
        {"msgAccessCount", "Access count"},
        {"msgLastAccess", "Last access"},
        {"msgLastPath", "Last path"},
        {"msgLastHost", "Last host"},
        {"msgRecordCount", "Record count"},
        // Action names of the record kinds.
        {"msgConnect", "Connect"},
        {"msgDisconnect", "Disconnect"},
        {"msgChangeDirectory", "Change directory"},
        {"msgListDirectory", "List directory"},
        {"msgMakeDirectory", "Make directory"},
        {"msgRemoteDirectory", "Remote directory"},
        {"msgDeleteFile", "Delete file"},
        {"msgRenameFile", "Rename file"},
        {"msgRetriveFile", "Retrive file"},
        {"msgStoreFile", "Store file"},
        {"msgAddOrChangeShare", "Add or change share"},
        {"msgDeleteShare", "Delete share"},
        {"msgUnknowAction", "Unknow action"},
    };
    return kDefaults;
}

StatsTexts::StatsTexts() : texts_(DefaultTexts()) {}

// Starts from the full English map, so every key has a text even when the lookup supplies none.
StatsTexts::StatsTexts(const TextLookup& lookup) : texts_(DefaultTexts()) {
    if (!lookup) return;
    // Only keys already in the defaults are asked for, so any extra keys the lookup knows are
    // never used.
    for (auto& [key, text] : texts_) {
        // A key the lookup answers with nothing keeps its English text.
        if (std::optional<std::string> found = lookup(key)) text = std::move(*found);
    }
}

const std::string& StatsTexts::Get(std::string_view key) const {
    const auto it = texts_.find(key);
    // An unknown key is an error rather than an empty text, so a misspelt key fails where it is
    // asked for.
    if (it == texts_.end()) throw UnknownTextKey(key);
    return it->second;
}

}  // namespace corvane::stats
