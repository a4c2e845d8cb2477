/*
 * Tests how client paths are mapped onto an account's shares. Covered: removing a glued list
 * option, finding a share by its first path component or by its local folder, turning a client
 * path into a local path, and the permission text. Every test uses one sample account of ten
 * shares, which includes disabled, invisible, root, trailing-slash, relative and empty-path
 * shares. LocalPathOf returns an empty string for any path it will not map, and the tests check
 * that for each refused form.
 */
#include <gtest/gtest.h>

#include "accounts/share_paths.h"

using namespace corvane::accounts;

namespace {

// Indexes 0 to 9 matter to the tests: 2 and 3 are disabled, 1 is invisible, 6 is "/", 7 ends in a
// separator, 8 is relative and 9 is empty.
Account Sample() {
    Account a;
    a.shares = {
        {kShareRead, {}, "Music", "/srv/audio"},
        {kShareRead | kShareInvisible, {}, "Hidden", "/srv/hidden"},
        {kShareRead | kShareDisabled, {}, "Off", "/srv/off"},
        {kShareRead | kShareDisabled, {}, "Dup", "/srv/dup1"},
        {kShareRead, {}, "dup", "/srv/dup2"},
        {kShareRead, {}, "музыка", "/home/u/Музыка"},
        {kShareRead | kShareFull, {}, "Root", "/"},
        {kShareRead, {}, "Slash", "/srv/slash/"},
        {kShareRead, {}, "Relative", "srv/rel"},
        {kShareRead, {}, "Empty", ""},
    };
    return a;
}

}  // namespace

// Exactly one trailing "-la" or "-al" is removed, in any case, and only when something comes
// before its dash. "-la" alone and "/la" stay as they are, and "/x-al-la" loses only the last
// option.
TEST(StripListOption, RemovesOneGluedOption) {
    const std::pair<std::string, std::string> cases[] = {
        {"/Music/-la", "/Music/"}, {"/-AL", "/"},  {"/x-La", "/x"},
        {"/x-al-la", "/x-al"},     {"-la", "-la"}, {"/la", "/la"},
        {"/Music", "/Music"},      {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        StripListOption(text);
        EXPECT_EQ(text, out) << in;
    }
}

// The first component after the single leading "/" is compared to share names without case. It
// must match a whole name: "/musicbox" and "/mus" fail. Disabled shares are skipped, so "/DUP"
// finds index 4 rather than 3. Invisible shares are still found. No leading slash, a doubled
// slash, or a backslash inside the component gives -1.
TEST(FindShareByFolder, MatchesFirstComponentWithoutCase) {
    const Account a = Sample();
    const std::pair<std::string, int> cases[] = {
        {"/music", 0}, {"/MUSIC/", 0}, {"/music/Rock/x", 0}, {"/music-la", 0}, {"/musicbox", -1},
        {"/mus", -1},  {"/Hidden", 1}, {"/Off", -1},         {"/DUP/x", 4},    {"/МУЗЫКА/песня", 5},
        {"/", -1},     {"", -1},       {"music", -1},        {"//music", -1},  {"/Music\\..", -1},
    };
    for (const auto& [path, expected] : cases) {
        std::string text = path;
        EXPECT_EQ(FindShareByFolder(a, text), expected) << path;
    }
    // The glued option is stripped from the caller's own string, in place, as well as being
    // ignored for the match.
    std::string glued = "/Music/-la";
    EXPECT_EQ(FindShareByFolder(a, glued), 0);
    EXPECT_EQ(glued, "/Music/");
}

// The local folder must match exactly and with case, apart from trailing separators on either
// side. A parent such as "/srv" does not match a share under it.
TEST(FindShareByPath, ExactFolderIgnoringTrailingSeparators) {
    const Account a = Sample();
    EXPECT_EQ(FindShareByPath(a, "/srv/audio"), 0);
    EXPECT_EQ(FindShareByPath(a, "/srv/audio/"), 0);
    EXPECT_EQ(FindShareByPath(a, "/SRV/Audio"), -1);  // another folder on this system
    EXPECT_EQ(FindShareByPath(a, "/home/u/Музыка"), 5);
    EXPECT_EQ(FindShareByPath(a, "/HOME/U/МУЗЫКА"), -1);
    EXPECT_EQ(FindShareByPath(a, "/srv/slash"), 7);
    EXPECT_EQ(FindShareByPath(a, "/"), 6);
    EXPECT_EQ(FindShareByPath(a, "/srv/off"), 2);  // a disabled share still owns its path
    EXPECT_EQ(FindShareByPath(a, "/srv"), -1);
}

// A backslash becomes "/". A trailing separator directly after the share name is kept. Names made
// only of dots, or containing dots, pass unless they are exactly "." or "..". The root share "/"
// maps "/Root/etc/x" to "/etc/x" with no doubled slash.
TEST(LocalPathOf, MapsInsideTheFolder) {
    const Account a = Sample();
    const std::tuple<std::string, int, std::string> cases[] = {
        {"/Music", 0, "/srv/audio"},
        {"/music/", 0, "/srv/audio/"},
        {"/Music/Rock/a.mp3", 0, "/srv/audio/Rock/a.mp3"},
        {"/Music/Rock\\a.mp3", 0, "/srv/audio/Rock/a.mp3"},
        {"/Music/...", 0, "/srv/audio/..."},
        {"/Music/a..b/.c", 0, "/srv/audio/a..b/.c"},
        {"/МУЗЫКА/песня.mp3", 5, "/home/u/Музыка/песня.mp3"},
        {"/Root", 6, "/"},
        {"/Root/", 6, "/"},
        {"/Root/etc/x", 6, "/etc/x"},
        {"/Slash/a", 7, "/srv/slash/a"},
    };
    for (const auto& [path, index, expected] : cases) EXPECT_EQ(LocalPathOf(a, path, index), expected) << path;
}

// Every path that would leave the share folder is refused. So are empty components, "."
// components, a trailing separator below the share name, an embedded NUL, a first component naming
// another share, a relative or empty share path, and an index outside 0..9.
TEST(LocalPathOf, RefusesEveryWayOut) {
    const Account a = Sample();
    const std::pair<std::string, int> cases[] = {
        {"/Music/..", 0},
        {"/Music/../etc", 0},
        {"/Music/Rock/../../etc", 0},
        {"/Music/Rock/..", 0},
        {"/Music/..\\..\\etc", 0},
        {"/Music/Rock\\..\\..", 0},
        {"/Music\\..\\etc", 0},
        {"/Music//etc/passwd", 0},
        {"/Music/\\etc", 0},
        {"/Music/Rock//a", 0},
        {"/Music/Rock/", 0},
        {"/Music/Rock\\", 0},
        {"/Music/./a", 0},
        {"/Music/a/.", 0},
        {"/Music/" + std::string("a\0/..", 5), 0},
        {"/Other/x", 0},
        {"/Musicbox/x", 0},
        {"Music/x", 0},
        {"", 0},
        {"/Root/../x", 6},
        {"/Relative/x", 8},
        {"/Relative", 8},
        {"/Empty/x", 9},
        {"/Music/x", -1},
        {"/Music/x", 10},
    };
    for (const auto& [path, index] : cases) EXPECT_EQ(LocalPathOf(a, path, index), "") << path;
}

TEST(LocalPathOf, BoundedByPathMax) {
    const Account a = Sample();
    // "/srv/audio/" is 11 bytes; PATH_MAX - 1 = 4095 bytes is the longest result.
    EXPECT_EQ(LocalPathOf(a, "/Music/" + std::string(4084, 'f'), 0).size(), 4095u);
    // One more byte makes the result 4096 bytes, which equals PATH_MAX, so it is refused.
    EXPECT_EQ(LocalPathOf(a, "/Music/" + std::string(4085, 'f'), 0), "");
}

// Bit 1 gives "r-x" and bit 2 gives "-w-". Higher bits do not change the text: 5 reads like 1, and
// 15 reads like 3.
TEST(PermissionText, ThreeCharacters) {
    const std::pair<int, const char*> cases[] = {{1, "r-x"}, {3, "rwx"}, {0, "---"},
                                                 {2, "-w-"}, {5, "r-x"}, {15, "rwx"}};
    for (const auto& [flags, text] : cases) EXPECT_EQ(PermissionText(flags), text) << flags;
}
