// Reply wire form and the command table's lookup.

#include <gtest/gtest.h>

#include "ftp/command_table.h"
#include "ftp/reply.h"

namespace corvane::ftp {
namespace {

TEST(Reply, WireForm) {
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
    for (const auto& c : cases) EXPECT_EQ(Reply(c.code, c.lines).Wire(), c.wire) << c.code;
}

TEST(Reply, TextIsCutAtEveryLineBreak) {
    const Reply reply(214, "The following SITE commands are supported:\r HELP  DIRSTYLE");
    EXPECT_EQ(reply.Wire(), "214-The following SITE commands are supported:\r\n214  HELP  DIRSTYLE\r\n");
    EXPECT_EQ(Reply(550, "a\nb\r\nc").Lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Reply(250, "").Wire(), "250\r\n");
}

TEST(CommandTable, Lookup) {
    struct Case {
        const char* line;
        const char* verb;  // nullptr: no command
        const char* argument;
    };
    const Case cases[] = {
        {"CWD /pub", "CWD", "/pub"},
        {"cwd /pub", "CWD", "/pub"},
        {"CWD", "CWD", ""},
        {"CWD  two", "CWD", " two"},
        {"CWDX", nullptr, ""},
        {"CW", nullptr, ""},
        {"OPTS UTF8 ON", "OPTS UTF8", "ON"},
        {"opts utf8", "OPTS UTF8", ""},
        {"OPTS UTF8X", "OPTS", "UTF8X"},
        {"xmkd new", "XMKD", "new"},
        {"", nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string_view argument = "unchanged";
        const CommandSpec* entry = FindCommand(c.line, argument);
        if (c.verb == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.line;
        EXPECT_EQ(entry->verb, c.verb) << c.line;
        EXPECT_EQ(argument, c.argument) << c.line;
    }
}

}  // namespace
}  // namespace corvane::ftp
