#include "ftp/path.h"

namespace corvane::ftp {

std::string CombinePath(std::string_view workingDir, std::string_view parameter, char separator) {
    if (!parameter.empty() && parameter.front() == separator) return std::string(parameter);
    const bool keepTrailing = parameter.empty() || parameter.back() == separator;
    std::string joined(workingDir);
    if (!joined.empty() && joined.back() != separator) joined.push_back(separator);
    joined.append(parameter);

    std::string result;
    result.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const char c = joined[i];
        if (c == separator) {
            if (i == 0) {
                result.assign(1, separator);
            } else if (result.empty() || result.back() != separator) {
                result.push_back(separator);
            }
        } else if (c == '.' && !result.empty() && result.back() == separator && i + 1 < joined.size() &&
                   joined[i + 1] == '.') {
            result.pop_back();
            const auto previous = result.rfind(separator);
            result.resize(previous == std::string::npos ? 0 : previous + 1);
            ++i;
        } else {
            result.push_back(c);
        }
    }
    if (result.size() > 1 && result.back() == separator && !keepTrailing) result.pop_back();
    return result;
}

}  // namespace corvane::ftp
