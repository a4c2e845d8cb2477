/*
 * Matches a command line against one command-table entry, cuts its parameters into pieces, and
 * builds the TIdCommand that carries the matched line, its parameters and its Reply. SendReply
 * writes that Reply through the session's connection.
 */
#include "ftp/command_handler.h"

#include "ftp/tcp_server.h"

#include <cctype>

namespace corvane::ftp {
namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool TIdCommandHandler::Check(std::string_view line, std::string& params) const {
    if (SameNoCase(line, Command)) {
        params.clear();
        return true;
    }
    if (CmdDelimiter != '\0') {
        const std::size_t word = Command.size();
        // With Command "CWD" and a blank delimiter, "cwd /pub" gives params "/pub", while "CWDX"
        // fails because line[3] is not the delimiter; the size test keeps line[word] in range.
        if (line.size() < word + 1 || line[word] != CmdDelimiter || !SameNoCase(line.substr(0, word), Command))
            return false;
        params.assign(line.substr(word + 1));
        return true;
    }
    if (line.size() < Command.size() || !SameNoCase(line.substr(0, Command.size()), Command)) return false;
    params.assign(line.substr(Command.size()));
    return true;
}

std::vector<std::string> TIdCommandHandler::SplitParams(std::string_view params) const {
    std::vector<std::string> pieces;
    const bool blank = ParamDelimiter == ' ';
    // With ',' as the delimiter, " a , ,b " is trimmed to "a , ,b", cut into "a ", " ", "b", and
    // yields "a" and "b"; a blank delimiter trims nothing, so tabs stay inside pieces.
    std::string_view rest = blank ? params : Trim(params);
    while (!rest.empty()) {
        const auto cut = rest.find(ParamDelimiter);
        std::string_view piece = rest.substr(0, cut);
        if (!blank) piece = Trim(piece);
        if (!piece.empty()) pieces.emplace_back(piece);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return pieces;
}

TIdCommand::TIdCommand(const TIdCommandHandler& handler, TIdPeerThread& thread, std::string rawLine,
                       std::string params)
    : RawLine(std::move(rawLine)),
      UnparsedParams(std::move(params)),
      CommandHandler(handler),
      Thread(thread),
      Reply(handler.ReplyNormal) {
    if (handler.ParseParams) Params = handler.SplitParams(UnparsedParams);
}

void TIdCommand::SendReply() {
    // Cleared before writing, so the reply counts as given even when the connection is already
    // closed and nothing goes out.
    performReply_ = false;
    Thread.Server().ReplyTexts.UpdateText(Reply);
    if (Thread.Connection().Connected()) Thread.Connection().WriteRFCReply(Reply);
}

}  // namespace corvane::ftp
