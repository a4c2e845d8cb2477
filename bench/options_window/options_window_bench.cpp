// How long the options window takes to open with 1024 shares in the current
// account: from the Options command until the window has been shown and
// painted. The target is under 200 ms.
//
//   QT_QPA_PLATFORM=offscreen build/bench/options_window_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accounts/account.h"
#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/language.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "ui/desktop_shell.h"
#include "ui/icons.h"

namespace {

namespace accounts = corvane::accounts;
namespace config = corvane::config;
namespace ui = corvane::ui;

void PrepareDataFolder() {
    const std::string folder = std::filesystem::temp_directory_path() / "corvane-options-window-bench";
    std::filesystem::create_directories(folder);
    corvane::platform::SetDataFolder(folder);
    config::SetCurrentSettings(config::DefaultSettingsRecord());
    config::DiscoverLanguages(config::kDefaultLanguageName);
    accounts::Accounts().LoadAnonymous();
    accounts::Accounts().EditAccount(
        0,
        [](accounts::Account& account) {
            accounts::ClearShares(account);
            account.userName = "anonymous";
            for (std::size_t i = 0; i < accounts::kMaxShares; ++i) {
                accounts::AddShare(account, "share" + std::to_string(i), "/srv/ftp/folder" + std::to_string(i),
                                   accounts::kShareRead);
            }
        },
        false);
    accounts::Accounts().SetCurrentAccount(0);
}

ui::ShellHooks QuietHooks() {
    ui::ShellHooks hooks = ui::DesktopHooks([](const std::string&) {});
    hooks.trayAvailable = [] { return true; };
    hooks.showBalloon = [](const QString&, const QString&, int) {};
    return hooks;
}

// Creating the program's windows (done once at start) and opening the window.
void BM_CreateAndOpen(benchmark::State& state) {
    for (auto _ : state) {
        ui::DesktopShell shell(QuietHooks());
        shell.ShowOptions();
        shell.Window().repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(shell.Window().isVisible());
    }
}
BENCHMARK(BM_CreateAndOpen)->Unit(benchmark::kMillisecond);

// Opening the existing window from the tray, as the user does.
void BM_Open(benchmark::State& state) {
    ui::DesktopShell shell(QuietHooks());
    for (auto _ : state) {
        shell.ShowOptions();
        shell.Window().repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        shell.Window().hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ui::RegisterUiResources();
    PrepareDataFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
