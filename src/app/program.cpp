#include "app/program.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>

#include "accounts/account_table.h"
#include "app/folder_switches.h"
#include "app/headless_ui.h"
#include "config/current_settings.h"
#include "config/language.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/qt/instance_handoff.h"
#include "platform/qt/settings_store.h"
#include "platform/signals.h"
#include "records/record_lists.h"

namespace corvane::app {

namespace {

using platform::InstanceRequest;

constexpr int kStartupBalloonMs = 5000;

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void AnnounceHeadless(const CommandLine& cl, std::ostream& err) {
    if (cl.headless) return;
    if (!HasDisplay()) {
        err << "No display (DISPLAY and WAYLAND_DISPLAY are not set): running headless.\n";
    } else {
        err << "This build has no windows yet: running headless.\n";
    }
}

// The anonymous account and the settings, with an access log whose folder
// is missing replaced by the default log.
void LoadAccountAndSettings() {
    accounts::Accounts().LoadAnonymous();
    config::Settings settings;
    config::LoadSettings(settings, config::SettingsFilePath());
    const std::string logFolder = std::filesystem::path(config::AccessLogFile(settings)).parent_path().string();
    if (logFolder.empty() || !platform::FolderExists(logFolder)) {
        config::SetFieldText(settings.accessLogPath, config::DefaultAccessLogPath());
    }
    config::SetCurrentSettings(settings);
}

void PublishProgramValues() {
    platform::PublishValue("Path", platform::DataFile(""));
    platform::PublishValue("ApplicationName", platform::ExecutablePath());
}

SwitchOutcome RunSwitches(const CommandLine& cl, std::ostream& err) {
    SwitchActions actions;
    actions.add = [&err](const std::string& folder) {
        if (!AddFolderSwitch(folder, err)) return false;
        // The share editor may change a setting, so the settings are saved
        // after every share it adds.
        config::SaveSettings(config::CurrentSettings(), config::SettingsFilePath());
        return true;
    };
    actions.remove = [](const std::string& folder) { return DeleteFolderSwitch(folder); };
    return WalkSwitches(cl.switches, actions);
}

int HandOverToRunningInstance(const std::string& dataFolder, const SwitchOutcome& outcome, std::ostream& err) {
    if (!platform::SendToRunningInstance(dataFolder, InstanceRequest::kReloadAnonymous)) {
        err << "The running instance for " << dataFolder << " did not answer.\n";
        return kExitOk;
    }
    if (!outcome.workDone) platform::SendToRunningInstance(dataFolder, InstanceRequest::kShowOptions);
    return kExitOk;
}

// What the hidden main window's creation loads when there are windows.
void LoadServerState() {
    config::PublishMenuTexts();
    records::BlockList.WithLocked([](records::TimedRecordList& list) {
        list.Clear();
        list.LoadFromFile(records::BlockFilePath());
    });
    accounts::Accounts().LoadOtherAccounts();
    records::LastConnections.WithLocked([](records::TimedRecordList& list) { list.Clear(); });
    records::RebuildLastConnections(config::AccessLogFile(config::CurrentSettings()));
}

void ShowStartupBalloon(session::UiBridge& ui) {
    if (!config::On(config::CurrentSettings().showStartupBalloon)) return;
    ui.ShowBalloon(kStartupBalloonMs, config::Text("msgStartupBaloon"));
    // Shown once: the switch is saved off at shutdown.
    config::UpdateCurrentSettings([](config::Settings& s) { s.showStartupBalloon = 0; });
}

std::string GreetingLine(const config::Settings& settings) {
    if (config::On(settings.useCustomGreeting)) return config::FieldText(settings.customGreeting);
    return config::Text("msgGreetingMessage");
}

// Waits for SIGTERM or SIGINT on a thread of its own and then ends the
// event loop of the main thread.
class TerminationWatch {
public:
    TerminationWatch()
        : thread_([this] {
              if (platform::WaitForTerminationSignal() == 0) return;
              signalled_ = true;
              QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                                        Qt::QueuedConnection);
          }) {}
    ~TerminationWatch() {
        if (!signalled_) platform::CancelTerminationWait();
        thread_.join();
    }

private:
    std::atomic<bool> signalled_{false};
    std::thread thread_;
};

// Starts the server; false (after saying why on `err`) when it cannot listen.
bool StartServer(session::FtpService& service, int port, std::ostream& err) {
    const config::Settings settings = config::CurrentSettings();
    try {
        service.Start(port, settings.maxConnections);
        return true;
    } catch (const std::exception& e) {
        err << config::Text("msgBusyPort") << '\n'
            << "Cannot listen on port " << port << ": " << e.what() << '\n';
        return false;
    }
}

// The orderly shutdown: sessions end before any file is written.
void ShutDown(std::unique_ptr<session::FtpService> service) {
    service.reset();
    accounts::Accounts().SaveAll();
    records::BlockList.WithLocked(
        [](records::TimedRecordList& list) { return list.SaveToFile(records::BlockFilePath()); });
    config::SaveSettings(config::CurrentSettings(), config::SettingsFilePath());
}

int RunFirstInstance(const CommandLine& cl, platform::InstanceServer* instance,
                     const FtpServiceFactory& createService, std::ostream& out, std::ostream& err) {
    LoadServerState();
    HeadlessUi ui(out);
    std::unique_ptr<session::FtpService> service = createService(ui);
    if (instance) {
        instance->SetHandler([](InstanceRequest request) {
            // Without windows there are no options to show.
            if (request == InstanceRequest::kReloadAnonymous) accounts::Accounts().ReloadAnonymous();
        });
    }
    ShowStartupBalloon(ui);
    service->SetGreeting(GreetingLine(config::CurrentSettings()));

    const int port = cl.port.value_or(config::CurrentSettings().ftpPort);
    int exitCode = kExitOk;
    if (StartServer(*service, port, err)) {
        ui.PrintLine(ListeningLine(service->ListeningPort(), platform::DataFolder()));
        TerminationWatch watch;
        QCoreApplication::exec();
    } else {
        exitCode = kExitStartFailed;
    }
    if (instance) instance->SetHandler(nullptr);
    ShutDown(std::move(service));
    return exitCode;
}

}  // namespace

std::string ListeningLine(int port, const std::string& dataFolder) {
    return "Corvane FTP Server listening on port " + std::to_string(port) + ", data folder " + dataFolder;
}

int RunProgram(const CommandLine& cl, const FtpServiceFactory& createService, std::ostream& out,
               std::ostream& err) {
    platform::BlockTerminationSignals();
    AnnounceHeadless(cl, err);

    const std::string dataFolder = platform::ChooseDataFolder(cl.dataDir);
    platform::SetDataFolder(dataFolder);
    // Held until this call returns; a second start of the same data folder
    // hands over to it.
    std::unique_ptr<platform::InstanceServer> instance = platform::BecomePrimaryInstance(dataFolder);
    // A name that could not be taken although nobody answers on it: go on as
    // a first start, without the handoff.
    const bool anotherInstance = !instance && platform::RunningInstanceExists(dataFolder);

    LoadAccountAndSettings();
    PublishProgramValues();
    config::DiscoverLanguages(config::FieldText(config::CurrentSettings().languageName));
    const SwitchOutcome outcome = RunSwitches(cl, err);
    accounts::Accounts().SaveAccountAt(0);

    if (anotherInstance) return HandOverToRunningInstance(dataFolder, outcome, err);
    if (outcome.endAfterSwitches) return kExitOk;
    return RunFirstInstance(cl, instance.get(), createService, out, err);
}

}  // namespace corvane::app
