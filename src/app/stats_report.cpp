#include "app/stats_report.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/stats_report_options.h"
#include "config/language.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/terminal_text.h"
#include "stats/csv_export.h"
#include "stats/views.h"

namespace corvane::app {

namespace {

using stats::kColumnCount;

// The settings of the data folder. A missing or short file gives the
// default record without the side effects of first-run defaults (the report
// must not switch autostart on).
config::Settings ReportSettings() {
    config::Settings settings = config::DefaultSettingsRecord();
    const std::string file = config::SettingsFilePath();
    const std::optional<std::string> bytes = platform::ReadWholeFile(file);
    if (bytes && bytes->size() >= config::kSettingsSize) config::LoadSettings(settings, file);
    return settings;
}

stats::StatsTexts LanguageTexts(const config::Settings& settings) {
    config::DiscoverLanguages(config::FieldText(settings.languageName));
    return stats::StatsTexts([](std::string_view key) -> std::optional<std::string> { return config::Text(key); });
}

// Characters, not bytes, so that Cyrillic texts line up.
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

using Line = std::array<std::string, kColumnCount>;

// The aligned text is read on a terminal: names are escaped
// (platform::EscapeForTerminal) before the columns are measured.
void PrintAligned(std::vector<Line> lines, std::ostream& out) {
    for (Line& line : lines)
        for (std::string& cell : line) cell = platform::EscapeForTerminal(cell);
    std::array<std::size_t, kColumnCount> widths{};
    for (const Line& line : lines)
        for (int c = 0; c < kColumnCount; ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    for (const Line& line : lines) {
        std::string text;
        for (int c = 0; c < kColumnCount; ++c) {
            text += line[c];
            if (c + 1 < kColumnCount) text.append(widths[c] - DisplayWidth(line[c]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    }
}

stats::RefreshInputs InputsOf(const ReportOptions& o, const stats::RecordTable& table) {
    stats::RefreshInputs in;
    const platform::SystemTime today = platform::CurrentClock().Now();
    in.view = o.view;
    in.toDay = o.to.value_or(today);
    in.fromDay = o.from ? *o.from : (platform::CompareTimes(in.toDay, today) < 0 ? in.toDay : today);
    in.filterText = o.filter;
    in.filterItem = o.filterItem;
    // A host or share that the log does not offer shows its own (no) records
    // rather than the first one's, unlike the window's selector.
    const auto& hosts = table.HostChoices();
    const auto& shares = table.ShareChoices();
    in.selectedHost = o.host.value_or(hosts.empty() ? std::string() : hosts.front());
    in.selectedShare = o.share.value_or(shares.empty() ? std::string() : shares.front());
    return in;
}

}  // namespace

int RunStatsReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ReportOptions options;
    try {
        options = ParseReportOptions(args);
    } catch (const ReportUsageError& e) {
        err << "corvane-ftpserver: " << e.what() << '\n' << ReportUsage();
        return 2;
    }
    platform::SetDataFolder(platform::ChooseDataFolder(options.dataDir));
    const config::Settings settings = ReportSettings();

    stats::Statistics statistics(LanguageTexts(settings));
    statistics.Load(config::AccessLogFile(settings));
    const stats::ViewRows rows = statistics.Refresh(InputsOf(options, statistics.Table()), options.sort);

    if (options.csv) return stats::WriteCsv(rows, out) ? 0 : 1;
    std::vector<Line> lines;
    lines.reserve(rows.Size() + 1);
    lines.push_back(rows.Captions());
    for (std::size_t i = 0; i < rows.Size(); ++i) lines.push_back(rows.Cells(i));
    PrintAligned(std::move(lines), out);
    out << platform::EscapeForTerminal(rows.RecordCountText()) << '\n';
    return out.good() ? 0 : 1;
}

}  // namespace corvane::app
