#pragma once
// A numeric reply (code and text lines) and its wire form.
//
// A plain value; each reply belongs to the thread that builds it.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::ftp {

class Reply {
public:
    // No reply: nothing goes out (a command that is answered by closing
    // the connection, or not at all).
    Reply() = default;
    // `text` is cut into lines at every CR, LF or CR LF.
    Reply(int code, std::string_view text);
    // The lines as given: a line that itself holds a line break goes out
    // unchanged.
    Reply(int code, std::vector<std::string> lines) : code_(code), lines_(std::move(lines)) {}

    int Code() const { return code_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // True when there is a code above 0 or at least one text line.
    bool Exists() const { return code_ > 0 || !lines_.empty(); }

    // Appends the wire form: with no code, each line followed by CR LF;
    // with a code and no text, the digits and CR LF; else "code-line" CR LF
    // for every line but the last and "code line" CR LF for the last.
    // Nothing when the reply does not exist.
    void AppendTo(std::string& out) const;
    std::string Wire() const;

private:
    int code_ = 0;
    std::vector<std::string> lines_;
};

// Cuts `text` at every CR, LF or CR LF.
std::vector<std::string> SplitReplyLines(std::string_view text);

}  // namespace corvane::ftp
