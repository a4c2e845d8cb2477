// Reply wire format, handler matching, parameter splitting, socket error
// messages.

#include "ftp/command_handler.h"
#include "ftp/id_exceptions.h"
#include "ftp/rfc_reply.h"

#include <gtest/gtest.h>

namespace corvane::ftp {
namespace {

TEST(RfcReply, WireForm) {
    struct Case {
        int code;
        std::vector<std::string> lines;
        const char* wire;
    };
    const Case cases[] = {
        {220, {"Ready"}, "220 Ready\r\n"},
        {214, {"a", "b"}, "214-a\r\n214 b\r\n"},
        {226, {}, "226\r\n"},
        {0, {}, ""},
        {0, {"raw", "text"}, "raw\r\ntext\r\n"},
        // A single line that itself holds CR LF goes out unchanged.
        {220, {"Line one\r\nLine two"}, "220 Line one\r\nLine two\r\n"},
    };
    for (const auto& c : cases) {
        TIdRFCReply reply;
        reply.SetNumericCode(c.code);
        reply.Text = c.lines;
        EXPECT_EQ(reply.FormattedReply(), c.wire) << c.code;
    }
}

TEST(RfcReply, SetReplyCutsAtEveryLineBreak) {
    TIdRFCReply reply(214, "The following SITE commands are supported:\r HELP  DIRSTYLE");
    EXPECT_EQ(reply.FormattedReply(), "214-The following SITE commands are supported:\r\n214  HELP  DIRSTYLE\r\n");
    TIdRFCReply mixed(550, "a\nb\r\nc");
    EXPECT_EQ(mixed.Text, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RfcReply, TextCodeAndDefaultTexts) {
    TIdRFCReply reply;
    reply.SetTextCode("331");
    EXPECT_EQ(reply.NumericCode(), 331);
    reply.SetTextCode("3x1");
    EXPECT_EQ(reply.NumericCode(), 0);

    TIdRFCReplies texts;
    texts.Items.emplace_back(500, "Default");
    TIdRFCReply empty;
    empty.SetNumericCode(500);
    texts.UpdateText(empty);
    EXPECT_EQ(empty.FormattedReply(), "500 Default\r\n");
}

TEST(RfcReply, ResponseListDoublesLoneDot) {
    EXPECT_EQ(FormatResponseList({"a", ".", ".b"}), "a\r\n..\r\n.b\r\n.\r\n");
}

TEST(CommandHandler, Matching) {
    TIdCommandHandler cwd;
    cwd.Command = "CWD";
    TIdCommandHandler opts;
    opts.Command = "OPTS UTF8";
    TIdCommandHandler glued;
    glued.Command = "X";
    glued.CmdDelimiter = '\0';
    struct Case {
        const TIdCommandHandler* handler;
        const char* line;
        bool matches;
        const char* params;
    };
    const Case cases[] = {
        {&cwd, "CWD /pub", true, "/pub"},
        {&cwd, "cwd /pub", true, "/pub"},
        {&cwd, "CWD", true, ""},
        {&cwd, "CWD  two", true, " two"},
        {&cwd, "CWDX", false, ""},
        {&cwd, "CW", false, ""},
        {&opts, "OPTS UTF8 ON", true, "ON"},
        {&opts, "opts utf8", true, ""},
        {&opts, "OPTS UTF8X", false, ""},
        {&glued, "XYZ", true, "YZ"},
    };
    for (const auto& c : cases) {
        std::string params = "unchanged";
        EXPECT_EQ(c.handler->Check(c.line, params), c.matches) << c.line;
        if (c.matches) {
            EXPECT_EQ(params, c.params) << c.line;
        }
    }
}

TEST(CommandHandler, ParameterSplitting) {
    TIdCommandHandler blank;
    EXPECT_EQ(blank.SplitParams("a  b c "), (std::vector<std::string>{"a", "b", "c"}));
    TIdCommandHandler comma;
    comma.ParamDelimiter = ',';
    EXPECT_EQ(comma.SplitParams("  1, 2 ,,3  "), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(comma.SplitParams("   ").empty());
}

TEST(SocketError, MessageHasNumberAndText) {
    EXPECT_STREQ(EIdSocketError(10054).what(), "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_STREQ(EIdSocketError(10035).what(), "Socket Error # 10035\r\nOperation would block. ");
    EXPECT_STREQ(EIdSocketError(12345).what(), "Socket Error # 12345\r\n");
}

}  // namespace
}  // namespace corvane::ftp
