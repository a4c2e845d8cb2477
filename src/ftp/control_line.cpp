/*
 * Splits the bytes received on the control connection into command lines and keeps track of how
 * far an unfinished line has already been searched. It also strips the Telnet command bytes that
 * can come before a command.
 */
#include "ftp/control_line.h"

namespace corvane::ftp {

LineState TakeLine(std::string& input, std::size_t& searched, std::string& line) {
    const std::size_t found = input.find('\n', searched);
    // Without an LF, every byte buffered so far counts toward the limit. With an LF, its index is
    // the line's length including any CR, so kMaxControlLine characters followed by CR LF are
    // refused.
    const bool tooLong = found == std::string::npos ? input.size() > kMaxControlLine : found > kMaxControlLine;
    if (tooLong) return LineState::kTooLong;
    if (found == std::string::npos) {
        searched = input.size();
        return LineState::kNeedMore;
    }
    std::size_t length = found;
    if (length > 0 && input[length - 1] == '\r') --length;
    line.assign(input, 0, length);
    input.erase(0, found + 1);
    searched = 0;
    return LineState::kLine;
}

std::string_view WithoutTelnetPrefix(std::string_view line) {
    if (!line.empty() && static_cast<unsigned char>(line.front()) == 0xFF) {
        while (!line.empty() && static_cast<unsigned char>(line.front()) >= 0xF0) line.remove_prefix(1);
    }
    return line;
}

}  // namespace corvane::ftp
