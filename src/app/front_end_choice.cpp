#include "app/front_end_choice.h"

#include <QCoreApplication>

#include "app/headless_front_end.h"

namespace corvane::app {

FrontEndChoice ChooseFrontEnd(bool headlessAsked, bool displayAvailable) {
    FrontEndChoice choice;
    choice.kind = FrontEndKind::kHeadless;
    if (headlessAsked) return choice;
    choice.notice = displayAvailable ? "This build has no windows yet: running headless.\n"
                                     : "No display (DISPLAY and WAYLAND_DISPLAY are not set): running headless.\n";
    return choice;
}

std::unique_ptr<QCoreApplication> CreateApplication(FrontEndKind, int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::unique_ptr<session::FrontEnd> CreateFrontEnd(FrontEndKind, std::ostream& out, std::ostream& err) {
    return std::make_unique<HeadlessFrontEnd>(out, err);
}

}  // namespace corvane::app
