#pragma once
// TIdRFCReply: a numeric reply (code and text lines) and its wire form;
// TIdRFCReplies: default texts looked up by code.
//
// Plain values: no locking; each reply belongs to the thread that builds it.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::ftp {

class TIdRFCReply {
public:
    TIdRFCReply() = default;
    TIdRFCReply(int code, std::string_view text) { SetReply(code, text); }

    int NumericCode() const { return numericCode_; }
    // A code above 0 also sets TextCode to its digits.
    void SetNumericCode(int code);
    const std::string& TextCode() const { return textCode_; }
    // A non-empty text code also sets NumericCode (0 when not a number).
    void SetTextCode(const std::string& code);

    std::vector<std::string> Text;

    // True when there is a code above 0 or at least one text line.
    bool ReplyExists() const { return numericCode_ > 0 || !Text.empty(); }

    // Sets the code (leaving TextCode) and replaces Text by `text` cut into
    // lines at every CR, LF or CR LF.
    void SetReply(int code, std::string_view text);

    // The wire form: with no code, each line followed by CR LF; with a code
    // and no text, the digits and CR LF; else "code-line" CR LF for every line
    // but the last and "code line" CR LF for the last. Empty when the reply
    // does not exist.
    std::string FormattedReply() const;

    // Appends the wire form to `out` (one buffer for one write).
    void AppendFormatted(std::string& out) const;

private:
    int numericCode_ = 0;
    std::string textCode_;
};

class TIdRFCReplies {
public:
    std::vector<TIdRFCReply> Items;

    // The first item with `code`, or nullptr.
    const TIdRFCReply* FindCode(int code) const;

    // Gives `reply` the lines of the item with its code when it has none.
    void UpdateText(TIdRFCReply& reply) const;
};

// Cuts `text` at every CR, LF or CR LF.
std::vector<std::string> SplitReplyLines(std::string_view text);

// A response list as sent after a reply: each line and CR LF, a line that is
// a single dot doubled, and a final line of one dot.
std::string FormatResponseList(const std::vector<std::string>& lines);

}  // namespace corvane::ftp
