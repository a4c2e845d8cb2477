#pragma once
// Which front end a run of the server gets, and the objects that front end
// needs: its Qt application object and the front end itself.
//
// Today there is only the headless runner: with a display the program still
// runs headless and says so. A front end with windows adds its kind here,
// is chosen when a display exists and --headless was not given, and gets a
// QApplication instead of a QCoreApplication (constructing a QApplication
// without a display aborts the process).
//
// Main thread only.

#include <memory>
#include <ostream>
#include <string>

#include "session/front_end.h"

class QCoreApplication;

namespace corvane::app {

enum class FrontEndKind { kHeadless };

struct FrontEndChoice {
    FrontEndKind kind = FrontEndKind::kHeadless;
    std::string notice;  // printed on standard error before the start; may be empty
};

// The front end for the --headless option and the presence of a display
// (platform::DisplayAvailable).
FrontEndChoice ChooseFrontEnd(bool headlessAsked, bool displayAvailable);

// The Qt application object of the kind, for the whole run; `argc` and
// `argv` must outlive it.
std::unique_ptr<QCoreApplication> CreateApplication(FrontEndKind kind, int& argc, char** argv);

// The front end of the kind. `out` and `err` are the program's standard
// output and error.
std::unique_ptr<session::FrontEnd> CreateFrontEnd(FrontEndKind kind, std::ostream& out, std::ostream& err);

}  // namespace corvane::app
