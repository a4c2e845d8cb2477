/*
 * Decides between the desktop and headless front ends and builds the matching Qt application
 * object and front end. ChooseFrontEnd is a pure function of three flags. main then calls
 * CreateApplication with the chosen kind, and RunProgram calls CreateFrontEnd with the same kind.
 */
#include "app/front_end_choice.h"

#include <QApplication>
#include <QCoreApplication>

#include "app/headless_front_end.h"
#include "app/termination_watch.h"
#include "platform/data_folder.h"
#include "ui/desktop_front_end.h"

namespace corvane::app {

FrontEndChoice ChooseFrontEnd(bool headlessAsked, bool displayAvailable, bool displayReachable) {
    FrontEndChoice choice;
    // --headless wins outright and, unlike the no-display cases, leaves the notice empty.
    if (headlessAsked) return choice;
    if (displayAvailable && displayReachable) {
        choice.kind = FrontEndKind::kDesktop;
        return choice;
    }
    // A display is named but did not answer, so the run falls back to headless with an explaining
    // notice.
    if (displayAvailable) {
        choice.notice = "The display named by DISPLAY or WAYLAND_DISPLAY does not answer: running headless.\n";
        return choice;
    }
    choice.notice = "No display (DISPLAY and WAYLAND_DISPLAY are not set): running headless.\n";
    return choice;
}

std::unique_ptr<QCoreApplication> CreateApplication(FrontEndKind kind, int& argc, char** argv) {
    if (kind == FrontEndKind::kDesktop) {
        auto application = std::make_unique<QApplication>(argc, argv);
        // The tray keeps the program running while no window is open.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationDisplayName(QStringLiteral("Corvane FTP Server"));
        QApplication::setDesktopFileName(QStringLiteral("corvane-ftpserver"));
        return application;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::unique_ptr<session::FrontEnd> CreateFrontEnd(FrontEndKind kind, std::ostream& out, std::ostream& err) {
    if (kind == FrontEndKind::kHeadless) return std::make_unique<HeadlessFrontEnd>(out, err);
    ui::DesktopFrontEnd::Options options;
    // The lambda holds `out` by reference, so that stream must outlive the desktop front end.
    options.announceListening = [&out](int port) {
        out << ListeningLine(port, platform::DataFolder()) << '\n';
        out.flush();
    };
    options.runEventLoop = [] {
        // The watch exists exactly as long as the event loop runs.
        TerminationWatch watch;
        QApplication::exec();
    };
    options.out = &out;
    options.err = &err;
    return std::make_unique<ui::DesktopFrontEnd>(std::move(options));
}

}  // namespace corvane::app
