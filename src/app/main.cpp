/*
 * Entry point that parses the arguments, answers help, version, stats and errors at once, and
 * otherwise runs the server. Termination signals are blocked before anything else. For a normal
 * run it picks the front end, creates the Qt application object and hands control to RunProgram,
 * mapping an escaping exception to exit code 1.
 */
#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/front_end_choice.h"
#include "app/program.h"
#include "app/stats_report.h"
#include "app/version.h"
#include "platform/display.h"
#include "platform/signals.h"
#include "session/ftp_service.h"

int main(int argc, char** argv) {
    using corvane::app::CommandLine;
    // Before any thread exists, so that only the runner's waiting thread
    // ever takes SIGTERM, SIGINT and SIGHUP.
    corvane::platform::BlockTerminationSignals();

    // argv[0], the program name, is left out, as ParseCommandLine expects.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine cl = corvane::app::ParseCommandLine(args);
    switch (cl.action) {
        case CommandLine::Action::kHelp: std::cout << corvane::app::UsageText(); return 0;
        case CommandLine::Action::kVersion: std::cout << corvane::app::VersionText() << '\n'; return 0;
        case CommandLine::Action::kStats: {
            // The switch was matched without case; the report looks for it as written.
            std::vector<std::string> statsArgs = cl.statsArgs;
            // front() exists because kStats is returned only when args is non-empty and its first
            // element matched --stats.
            statsArgs.front() = "--stats";
            return corvane::app::RunStatsReport(statsArgs, std::cout, std::cerr);
        }
        case CommandLine::Action::kReload: {
            const std::unique_ptr<QCoreApplication> application =
                corvane::app::CreateApplication(corvane::app::FrontEndKind::kHeadless, argc, argv);
            return corvane::app::ReloadRunningInstance(cl, std::cout, std::cerr);
        }
        case CommandLine::Action::kError:
            std::cerr << "corvane-ftpserver: " << cl.error << "\n\n" << corvane::app::UsageText();
            // Exit code 2 marks a command line that could not be read.
            return 2;
        case CommandLine::Action::kRun: break;
    }

    const bool displayNamed = corvane::platform::DisplayAvailable();
    const corvane::app::FrontEndChoice choice = corvane::app::ChooseFrontEnd(
        cl.headless, displayNamed, displayNamed && !cl.headless && corvane::platform::DisplayReachable());
    std::cerr << choice.notice;
    // The application object is created before RunProgram and lives until main returns.
    const std::unique_ptr<QCoreApplication> application = corvane::app::CreateApplication(choice.kind, argc, argv);
    try {
        return corvane::app::RunProgram(
            cl, choice.kind, [](corvane::session::UiBridge& ui) { return corvane::session::CreateFtpService(ui); },
            std::cout, std::cerr);
    } catch (const std::exception& e) {
        // Nothing was saved: say so rather than end as if all went well.
        std::cerr << "corvane-ftpserver: " << e.what() << '\n';
        return 1;
    }
}
