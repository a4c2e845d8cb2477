#pragma once
// Values the views derive from one access record: the share a path lies in,
// how deep a path is, the name of a record kind, and the time as shown.
//
// Pure functions; may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "stats/stats_texts.h"

namespace corvane::stats {

// The first component of a virtual path: from the second character up to the
// first '/' or '\' after it. "/Music/Rock/a.mp3" and "/Music" give "Music";
// "/" and "" give "".
std::string_view TopFolder(std::string_view path);

// 0 for "/", else the number of '/' and '\' in the path: a listing of a
// share's own top level ("/Music") has exactly 1.
int SeparatorCount(std::string_view path);

// The language key that names a record kind ("msgConnect" for kind 1, ...,
// "msgUnknowAction" for a kind without a name).
const char* ActionKey(std::int32_t kind);

// The name of a record kind in the given language.
const std::string& ActionText(std::int32_t kind, const StatsTexts& texts);

// "HH:MM:SS DD-MM-YYYY", the form every time column shows.
std::string TimeText(const platform::SystemTime& time);

}  // namespace corvane::stats
