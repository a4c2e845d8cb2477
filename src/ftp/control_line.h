#pragma once
// The control connection's line reading, apart from the socket: finding the
// end of a command line in the bytes received so far, and the Telnet bytes
// a client may put before a command. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::ftp {

// The longest command line accepted (LF excluded).
inline constexpr std::size_t kMaxControlLine = 16384;

enum class LineState { kLine, kNeedMore, kTooLong };

// Takes the first line ended by LF out of `input` (a CR before the LF is
// dropped too) into `line`. `searched` is how many bytes of `input` are
// already known to hold no LF; it is kept up to date so that a line coming
// in small pieces is searched once. kTooLong when the line (or the bytes
// without LF so far) is longer than kMaxControlLine.
LineState TakeLine(std::string& input, std::size_t& searched, std::string& line);

// The line without the Telnet "interrupt process" and "synch" bytes that a
// client interrupting a transfer may put before ABOR.
std::string_view WithoutTelnetPrefix(std::string_view line);

}  // namespace corvane::ftp
