/*
 * TIdRFCReply keeps a numeric and a text code in step and formats its Text lines the way
 * Reply::AppendTo does. TIdRFCReplies is a list of such replies searched by numeric code, from
 * which a reply without text can take the stock text. FormatResponseList writes a list of lines
 * closed by a dot line.
 */
#include "ftp/rfc_reply.h"

#include <charconv>

namespace corvane::ftp {

void TIdRFCReply::SetNumericCode(int code) {
    numericCode_ = code;
    // Zero or a negative code leaves the text code as it was.
    if (code > 0) textCode_ = std::to_string(code);
}

void TIdRFCReply::SetTextCode(const std::string& code) {
    textCode_ = code;
    if (code.empty()) return;
    int value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // Only a text that is a number to its end gives a numeric code: "250" gives 250, and "25x"
    // gives 0.
    numericCode_ = (error == std::errc() && end == code.data() + code.size()) ? value : 0;
}

void TIdRFCReply::SetReply(int code, std::string_view text) {
    numericCode_ = code;
    Text = SplitReplyLines(text);
}

std::vector<std::string> SplitReplyLines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

void TIdRFCReply::AppendFormatted(std::string& out) const {
    if (!ReplyExists()) return;
    if (numericCode_ < 1) {
        for (const auto& line : Text) out.append(line).append("\r\n");
        return;
    }
    const std::string code = std::to_string(numericCode_);
    if (Text.empty()) {
        out.append(code).append("\r\n");
        return;
    }
    for (std::size_t i = 0; i < Text.size(); ++i) {
        out.append(code).push_back(i + 1 < Text.size() ? '-' : ' ');
        out.append(Text[i]).append("\r\n");
    }
}

std::string TIdRFCReply::FormattedReply() const {
    std::string out;
    AppendFormatted(out);
    return out;
}

const TIdRFCReply* TIdRFCReplies::FindCode(int code) const {
    for (const auto& item : Items) {
        if (item.NumericCode() == code) return &item;
    }
    return nullptr;
}

void TIdRFCReplies::UpdateText(TIdRFCReply& reply) const {
    if (!reply.Text.empty()) return;
    // A reply that already has text keeps it, and an unknown code leaves it empty.
    if (const TIdRFCReply* item = FindCode(reply.NumericCode())) reply.Text = item->Text;
}

std::string FormatResponseList(const std::vector<std::string>& lines) {
    std::string out;
    // A line that is exactly "." is doubled so the reader cannot mistake it for the closing "."
    // line.
    for (const auto& line : lines) out.append(line == "." ? ".." : line).append("\r\n");
    out.append(".\r\n");
    return out;
}

}  // namespace corvane::ftp
