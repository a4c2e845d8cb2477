// The program's command line, one argument a line, through both of its
// readers: the run's (with the /ADD and /DELETE walk) and the statistics
// report's.

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/stats_report_options.h"
#include "fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string_view text = fuzzing::AsText(data, size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        args.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    const app::CommandLine cl = app::ParseCommandLine(args);
    app::WalkSwitches(cl.switches, {[](const std::string&) { return true; }, [](const std::string&) { return false; }});
    if (cl.action == app::CommandLine::Action::kStats) {
        std::vector<std::string> statsArgs = cl.statsArgs;
        statsArgs.front() = "--stats";
        try {
            app::ParseReportOptions(statsArgs);
        } catch (const app::ReportUsageError&) {
        }
    }
    return 0;
}
