/*
 * Builds replies from text cut into lines by SplitReplyLines and writes them in the multi-line
 * form, where every line repeats the code and only the last has a blank after it.
 */
#include "ftp/reply.h"

namespace corvane::ftp {

Reply::Reply(int code, std::string_view text) : code_(code), lines_(SplitReplyLines(text)) {}

std::vector<std::string> SplitReplyLines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF counts as one break, and a trailing break adds no empty line: a CR LF b LF gives
        // "a" and "b", while a LF LF b keeps an empty line between them.
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

void Reply::AppendTo(std::string& out) const {
    if (!Exists()) return;
    if (code_ < 1) {
        for (const auto& line : lines_) out.append(line).append("\r\n");
        return;
    }
    const std::string code = std::to_string(code_);
    if (lines_.empty()) {
        out.append(code).append("\r\n");
        return;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out.append(code).push_back(i + 1 < lines_.size() ? '-' : ' ');
        out.append(lines_[i]).append("\r\n");
    }
}

std::string Reply::Wire() const {
    std::string out;
    AppendTo(out);
    return out;
}

}  // namespace corvane::ftp
