#pragma once
// Combining a command's path parameter with the session's working directory.
// Pure function; thread-safe.

#include <string>
#include <string_view>

namespace corvane::ftp {

// The absolute, normalised path the parameter names: a parameter that
// begins with `separator` stands for itself, any other is taken below the
// working directory. Empty and "." elements vanish (repeated separators
// collapse), ".." goes up one level and never above the root, and no
// separator ends the result but the root's own.
//   ("/", "pub") -> "/pub"; ("/pub", "../etc") -> "/etc"; ("/", "..") -> "/";
//   ("/pub", "./a//b/") -> "/pub/a/b"; ("/pub", "/x/../y") -> "/y"
std::string CombinePath(std::string_view workingDir, std::string_view parameter, char separator = '/');

}  // namespace corvane::ftp
