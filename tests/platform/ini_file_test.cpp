/*
 * Tests the INI reader used for language files: IniFile::Parse on text, and IniFile::Open and
 * ReadIniString on files, all returning the caller's default when a section or key is absent. A
 * table covers case-insensitive names (Cyrillic too), trimming and quote removal, doubled keys,
 * comments, CRLF, a byte order mark and embedded NULs. Other tests check that folders, FIFOs and
 * binary files give the default, and that only the first kMaxIniFileBytes of a file are read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

using namespace corvane::platform;
using namespace std::string_literals;

using corvane::testing::WriteFile;

TEST(IniFile, ReadsValuesAsLanguageFilesNeedThem) {
    struct Case {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        const char* expected;
    };
    // The first of a doubled key wins. An empty value comes back as "", not the default. Only one
    // matching pair of outer quotes is removed, and unmatched or inner quotes stay. Keys before
    // any section, or under an unclosed header, belong to no section.
    const Case cases[] = {
        {"names without case", "[form]\nMSGOK = Yes \n", "Form", "msgOk", "Yes"},
        {"Cyrillic names without case", "[ФОРМА]\nКлюч=v\n", "форма", "КЛЮЧ", "v"},
        {"value trimmed", "[S]\nk=\t  two words \t\n", "S", "k", "two words"},
        {"quotes keep edge spaces", "[S]\nk=\" padded \"\n", "S", "k", " padded "},
        {"single quotes", "[S]\nk='x'\n", "S", "k", "x"},
        {"only one pair removed", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
        {"unmatched quotes kept", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"lone quote kept", "[S]\nk=\"\n", "S", "k", "\""},
        {"inner quotes kept", "[S]\nk=press \"Start\" now\n", "S", "k", "press \"Start\" now"},
        {"empty value is not the default", "[S]\nk=\n", "S", "k", ""},
        {"'=' inside the value", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"missing key", "[S]\nk=v\n", "S", "other", "DEF"},
        {"missing section", "[S]\nk=v\n", "T", "k", "DEF"},
        {"key of another section", "[S]\nk=v\n[T]\nj=w\n", "T", "k", "DEF"},
        {"key before any section", "k=v\n[S]\n", "S", "k", "DEF"},
        {"first of a doubled key", "[S]\nk=first\nk=second\n", "S", "k", "first"},
        {"CRLF line ends", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
        {"byte order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"comments", "[S]\n;k=a\n#k=b\nk=c\n", "S", "k", "c"},
        {"line without '='", "[S]\njust text\nk=v\n", "S", "k", "v"},
        {"junk after section", "[S] ; note\nk=v\n", "S", "k", "v"},
        {"unclosed section header ignored", "[S]\n[T\nk=v\n", "S", "k", "v"},
        {"NUL ends the line's text", "[S]\nk=ab\0cd\nj=x\n"s, "S", "k", "ab"},
        {"text after a NUL line", "[S]\nk=ab\0cd\nj=x\n"s, "S", "j", "x"},
        {"empty text", "", "S", "k", "DEF"},
    };
    for (const Case& c : cases) {
        // The distinct default "DEF" tells a missing key apart from an empty value.
        EXPECT_EQ(IniFile::Parse(c.text).Read(c.section, c.key, "DEF"), c.expected) << c.name;
    }
}

TEST(IniFile, MissingUnreadableAndForeignFilesGiveDefaults) {
    corvane::testing::ScratchFolder dir;
    EXPECT_EQ(ReadIniString(dir.Path() + "/missing.lng", "S", "k", "DEF"), "DEF");
    EXPECT_EQ(ReadIniString(dir.Path(), "S", "k", "DEF"), "DEF");  // a folder

    // A FIFO must neither block nor be read.
    const std::string fifo = dir.Path() + "/pipe.lng";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading could block until a writer appears, so this call returning at all
    // is part of what is checked.
    EXPECT_EQ(ReadIniString(fifo, "S", "k", "DEF"), "DEF");

    std::string binary;
    // The multiply-and-mod gives a spread of byte values that is not INI text; the reader must
    // yield the default rather than garbage.
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
    WriteFile(dir.Path() + "/binary.lng", binary);
    EXPECT_EQ(ReadIniString(dir.Path() + "/binary.lng", "S", "k", "DEF"), "DEF");

    WriteFile(dir.Path() + "/ok.lng", "[S]\nk=v\n");
    EXPECT_EQ(ReadIniString(dir.Path() + "/ok.lng", "S", "k", "DEF"), "v");
}

TEST(IniFile, ReadsOnlyTheBoundedHeadOfAHugeFile) {
    corvane::testing::ScratchFolder dir;
    const std::string head = "[S]\nfirst=1\n";
    // Filling with ';' comment characters puts the next line at kMaxIniFileBytes - 19, so the
    // 104-byte "cut=" line runs past the bound.
    std::string text = head + std::string(kMaxIniFileBytes - head.size() - 20, ';') + "\n";
    // This line crosses the bound: its value would come out truncated.
    text += "cut=" + std::string(100, 'x') + "\n";
    text += "beyond=2\n";
    // The '#' tail keeps the file far beyond the bound, so reading the whole file would be
    // noticed.
    text += std::string(3 * kMaxIniFileBytes, '#');
    WriteFile(dir.Path() + "/huge.lng", text);

    const IniFile file = IniFile::Open(dir.Path() + "/huge.lng");
    EXPECT_EQ(file.Read("S", "first", "DEF"), "1");
    // Cut at the bound, the "cut" line is dropped rather than returned with a shortened value;
    // "beyond" lies wholly past the bound.
    EXPECT_EQ(file.Read("S", "cut", "DEF"), "DEF");
    EXPECT_EQ(file.Read("S", "beyond", "DEF"), "DEF");
    // Parse on the full text gives the same answer, so the bound is applied when parsing and not
    // only when opening.
    EXPECT_EQ(IniFile::Parse(text).Read("S", "cut", "DEF"), "DEF");
}
