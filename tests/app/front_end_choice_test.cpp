#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/front_end_choice.h"

using corvane::app::ChooseFrontEnd;
using corvane::app::FrontEndKind;

TEST(FrontEndChoice, HeadlessEverywhereForNowWithANoticeUnlessAsked) {
    struct Case {
        bool headlessAsked;
        bool displayAvailable;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {true, true, ""},
        {true, false, ""},
        {false, false, "No display (DISPLAY and WAYLAND_DISPLAY are not set): running headless.\n"},
        {false, true, "This build has no windows yet: running headless.\n"},
    };
    for (const Case& c : cases) {
        const corvane::app::FrontEndChoice choice = ChooseFrontEnd(c.headlessAsked, c.displayAvailable);
        EXPECT_EQ(choice.kind, FrontEndKind::kHeadless) << c.headlessAsked << c.displayAvailable;
        EXPECT_EQ(choice.notice, c.notice) << c.headlessAsked << c.displayAvailable;
    }
}
