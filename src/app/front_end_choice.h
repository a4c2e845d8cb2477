#pragma once
// Which front end a run of the server gets, and the objects that front end
// needs: its Qt application object and the front end itself.
//
// With a display, and without --headless, the program runs on the desktop:
// the tray icon and the options window, with a QApplication. Without a
// display it runs headless with a QCoreApplication (constructing a
// QApplication without a display aborts the process).
//
// Main thread only.

#include <memory>
#include <ostream>
#include <string>

#include "session/front_end.h"

class QCoreApplication;

namespace corvane::app {

enum class FrontEndKind { kHeadless, kDesktop };

struct FrontEndChoice {
    FrontEndKind kind = FrontEndKind::kHeadless;
    std::string notice;  // printed on standard error before the start; may be empty
};

// The front end for the --headless option, the presence of a display
// (platform::DisplayAvailable) and whether it answers
// (platform::DisplayReachable).
FrontEndChoice ChooseFrontEnd(bool headlessAsked, bool displayAvailable, bool displayReachable = true);

// The Qt application object of the kind, for the whole run; `argc` and
// `argv` must outlive it.
std::unique_ptr<QCoreApplication> CreateApplication(FrontEndKind kind, int& argc, char** argv);

// The front end of the kind. `out` and `err` are the program's standard
// output and error.
std::unique_ptr<session::FrontEnd> CreateFrontEnd(FrontEndKind kind, std::ostream& out, std::ostream& err);

}  // namespace corvane::app
