/*
 * Checks the choice between the desktop and headless front ends from three inputs: whether
 * headless was asked for, whether a display is named, and whether it answers. Asking for headless
 * always gives headless with no notice. Otherwise a missing or silent display gives headless with
 * a one-line notice, and only a display that answers gives the desktop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/front_end_choice.h"

using corvane::app::ChooseFrontEnd;
using corvane::app::FrontEndKind;

TEST(FrontEndChoice, DesktopWithADisplayHeadlessOtherwiseWithANoticeUnlessAsked) {
    struct Case {
        bool headlessAsked;
        bool displayAvailable;
        bool displayReachable;
        FrontEndKind kind;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {true, true, true, FrontEndKind::kHeadless, ""},
        {true, false, false, FrontEndKind::kHeadless, ""},
        {false, false, false, FrontEndKind::kHeadless,
         "No display (DISPLAY and WAYLAND_DISPLAY are not set): running headless.\n"},
        {false, true, true, FrontEndKind::kDesktop, ""},
        {false, true, false, FrontEndKind::kHeadless,
         "The display named by DISPLAY or WAYLAND_DISPLAY does not answer: running headless.\n"},
    };
    // The notice text is compared exactly, including its trailing newline.
    for (const Case& c : cases) {
        const corvane::app::FrontEndChoice choice =
            ChooseFrontEnd(c.headlessAsked, c.displayAvailable, c.displayReachable);
        EXPECT_EQ(choice.kind, c.kind) << c.headlessAsked << c.displayAvailable;
        EXPECT_EQ(choice.notice, c.notice) << c.headlessAsked << c.displayAvailable;
    }
}
