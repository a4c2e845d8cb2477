// The text pool and the case classes: ids survive the growth of their slot
// tables, and the class hash folds exactly the letters a-z, also past the
// first eight bytes of a text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/case_classes.h"
#include "stats/text_pool.h"

namespace corvane::stats {
namespace {

TEST(TextSets, CaseClassesFoldOnlyTheLettersAToZ) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"abcdefgh-xyz", "ABCDEFGH-XYZ", true},
        {"/share/folder/file.dat", "/SHARE/Folder/FILE.DAT", true},
        {"/share/folder/file.dat", "/share/folder/file.dar", false},  // differs in the third word
        {"`", "@", false},                                            // the bytes next to a and A
        {"{", "[", false},                                            // and next to z and Z
        {"abcdefgh", "ABCDEFGHI", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        CaseClasses classes;
        const std::string a(c.a), b(c.b);
        const auto idA = classes.Intern(a);
        EXPECT_EQ(classes.Find(b) == idA, c.same) << c.a << " / " << c.b;
    }
}

TEST(TextSets, IdsSurviveGrowth) {
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back("/Share" + std::to_string(i % 30) + "/f" + std::to_string(i));
    TextPool pool;
    CaseClasses classes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(pool.Intern(texts[i]), i);
        ASSERT_EQ(classes.Intern(pool.Text(static_cast<TextPool::Id>(i))), i);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(pool.Intern(texts[i]), i);
        EXPECT_EQ(pool.Text(static_cast<TextPool::Id>(i)), texts[i]);
        std::string upper = texts[i];
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(classes.Find(upper), i);
        EXPECT_EQ(pool.Find(upper), std::nullopt);
    }
}

}  // namespace
}  // namespace corvane::stats
