/*
 * Derives grouping and display values from one access record's fields without keeping any state,
 * treating '/' and '\' alike as separators.
 */
#include "stats/derived.h"

#include <cstdio>

namespace corvane::stats {

std::string_view TopFolder(std::string_view path) {
    if (path.size() < 2) return {};
    // The search starts at 1 to skip the leading separator, and end - 1 turns a position into a
    // length: in "/Music/Rock", end is 6 and substr(1, 5) gives "Music".
    const std::size_t end = path.find_first_of("/\\", 1);
    return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

int SeparatorCount(std::string_view path) {
    // Only the root is special-cased: "/Music" counts 1 and "/Music/" counts 2.
    if (path == "/") return 0;
    int count = 0;
    for (const char c : path) count += (c == '/' || c == '\\') ? 1 : 0;
    return count;
}

const char* ActionKey(std::int32_t kind) {
    switch (kind) {
        case 1: return "msgConnect";
        case 2: return "msgDisconnect";
        case 3: return "msgConnect";  // a failed login reads like a blocked one
        case 16: return "msgChangeDirectory";
        case 17: return "msgListDirectory";
        case 18: return "msgMakeDirectory";
        case 19: return "msgRemoteDirectory";
        case 33: return "msgDeleteFile";
        case 34: return "msgRenameFile";
        case 35: return "msgRetriveFile";
        case 36: return "msgStoreFile";
        case 49: return "msgAddOrChangeShare";
        case 51: return "msgDeleteShare";
        default: return "msgUnknowAction";
    }
}

const std::string& ActionText(std::int32_t kind, const StatsTexts& texts) { return texts.Get(ActionKey(kind)); }

std::string TimeText(const platform::SystemTime& t) {
    char buffer[48];
    // %2.2d prints at least two zero-padded digits, so hour 9, minute 5, second 3 show as
    // "09:05:03".
    std::snprintf(buffer, sizeof buffer, "%2.2d:%2.2d:%2.2d %2.2d-%2.2d-%4.4d", t.hour, t.minute, t.second, t.day,
                  t.month, t.year);
    return buffer;
}

}  // namespace corvane::stats
