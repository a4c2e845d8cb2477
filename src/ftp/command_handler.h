#pragma once
// Command dispatch: TIdCommandHandler (one entry of the ordered command
// table), its matching rule and parameter splitting, and TIdCommand (one
// matched line being handled).
//
// The table is built before the server's first activation and only read
// afterwards, by every session thread at once; a TIdCommand belongs to the
// one session thread that handles its line.

#include "ftp/rfc_reply.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ftp {

class TIdCommand;
class TIdPeerThread;
class TIdTCPServer;

class TIdCommandHandler {
public:
    std::string Command;         // the command word; may hold blanks ("OPTS UTF8")
    char CmdDelimiter = ' ';     // must follow the word when parameters follow; '\0' = none
    char ParamDelimiter = ' ';
    bool ParseParams = true;
    bool Enabled = true;
    bool Disconnect = false;     // close the connection after the command
    TIdRFCReply ReplyNormal;     // the reply the command starts with
    std::vector<std::string> Response;
    int ReplyExceptionCode = 0;  // an exception from OnCommand becomes this reply; 0 = none
    std::string Name;
    // Preconditions checked by the server before OnCommand, as flags the
    // server defines (the FTP server: needs login, needs a data channel,
    // allowed while a transfer runs). One check runs for every command, so
    // handlers only do the work.
    unsigned Checks = 0;
    std::function<void(TIdCommand&)> OnCommand;

    // Matches `line` (ignoring case): the whole line equals Command (no
    // parameters), or it begins with Command and CmdDelimiter (parameters:
    // the rest, unchanged), or with a '\0' delimiter simply begins with
    // Command. On a match `params` receives the parameters.
    bool Check(std::string_view line, std::string& params) const;

    // Splits parameters: with a blank delimiter, every non-empty piece as
    // is; with another delimiter, trims the whole, cuts, trims each piece and
    // keeps the non-empty ones.
    std::vector<std::string> SplitParams(std::string_view params) const;
};

using TIdCommandHandlers = std::vector<TIdCommandHandler>;

class TIdCommand {
public:
    TIdCommand(const TIdCommandHandler& handler, TIdPeerThread& thread, std::string rawLine, std::string params);

    std::string RawLine;
    std::string UnparsedParams;
    std::vector<std::string> Params;
    const TIdCommandHandler& CommandHandler;
    TIdPeerThread& Thread;
    TIdRFCReply Reply;  // starts as the handler's ReplyNormal
    std::vector<std::string> Response;

    bool PerformReply() const { return performReply_; }
    // Sends Reply now (filling an empty text from the server's ReplyTexts);
    // the command then sends nothing more at its end.
    void SendReply();
    // Drops the reply: the line gets no answer.
    void SuppressReply() { performReply_ = false; }

private:
    bool performReply_ = true;
};

}  // namespace corvane::ftp
