/*
 * Builds the absolute path from the bare root separator. It walks the working directory first,
 * unless the parameter is absolute, then the parameter, one element at a time.
 */
#include "ftp/path.h"

namespace corvane::ftp {

namespace {

// Appends the elements of `path` to `result` (which holds at least the
// root's separator), resolving "." and "..".
void Walk(std::string_view path, char separator, std::string& result) {
    while (!path.empty()) {
        const std::size_t end = path.find(separator);
        const std::string_view element = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            const std::size_t last = result.rfind(separator);
            // At the root, rfind finds index 0 and the root stays: "/pub" becomes "/", and
            // "/pub/a" becomes "/pub".
            result.resize(last == 0 ? 1 : last);
            continue;
        }
        // Only the bare root needs no separator before the next element.
        if (result.size() > 1) result.push_back(separator);
        result.append(element);
    }
}

}  // namespace

std::string CombinePath(std::string_view workingDir, std::string_view parameter, char separator) {
    std::string result(1, separator);
    result.reserve(workingDir.size() + parameter.size() + 1);
    if (parameter.empty() || parameter.front() != separator) Walk(workingDir, separator, result);
    Walk(parameter, separator, result);
    return result;
}

}  // namespace corvane::ftp
