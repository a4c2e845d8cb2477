#pragma once
// Combining a command's path parameter with the session's working directory.
// Pure function; thread-safe.

#include <string>
#include <string_view>

namespace corvane::ftp {

// A parameter that begins with `separator` is returned unchanged. Otherwise
// the working directory and the parameter are joined and walked: doubled
// separators collapse and ".." removes the component before it (going above
// the root gives an empty text). A trailing separator is kept only when the
// parameter ended with one or was empty.
//   ("/", "pub") -> "/pub"; ("/pub", "../etc") -> "/etc"; ("/pub", "") -> "/pub/"
std::string CombinePath(std::string_view workingDir, std::string_view parameter, char separator = '/');

}  // namespace corvane::ftp
