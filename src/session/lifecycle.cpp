/*
 * Start-up and shutdown are built on the program's shared state: the account table, the current
 * settings, the block list and the last connections. LoadStartupState and LoadServerState fill
 * that state from the data folder. ServeUntilExit then creates the service, routes second-start
 * requests to the front end and serves until the front end returns. SaveInOrder always runs last,
 * listening or not. It destroys the service before it writes anything, so the accounts, block list
 * and settings are saved only once no session can change them.
 */
#include "session/lifecycle.h"

#include <exception>
#include <filesystem>
#include <string>

#include "accounts/account_file.h"
#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/language.h"
#include "config/network.h"
#include "config/protection.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/qt/instance_handoff.h"
#include "platform/qt/settings_store.h"
#include "records/record_lists.h"
#include "session/bans.h"

namespace corvane::session {

namespace {

using platform::InstanceRequest;

constexpr int kStartupBalloonMs = 5000;

// The anonymous account is loaded before the settings are read. If the access log's folder cannot
// be used, the log falls back to the default path. For example, a bare file name such as
// "access.log" gives an empty parent path and takes the fallback.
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

// Any request other than reloading the anonymous account opens the options.
void AnswerSecondStart(FrontEnd& frontEnd, InstanceRequest request) {
    if (request == InstanceRequest::kReloadAnonymous) {
        accounts::Accounts().ReloadAnonymous();
        frontEnd.AnonymousAccountReloaded();
    } else {
        frontEnd.ShowOptions();
    }
}

void ShowStartupBalloon(UiBridge& ui) {
    // Returns at once when the switch is off. The cleared value lives only in the current settings
    // until SaveInOrder writes them.
    if (!config::On(config::CurrentSettings().showStartupBalloon)) return;
    ui.ShowBalloon(kStartupBalloonMs, config::Text("msgStartupBaloon"));
    // Shown once: the switch is saved off at shutdown.
    config::UpdateCurrentSettings([](config::Settings& s) { s.showStartupBalloon = 0; });
}

std::string GreetingLine(const config::Settings& settings) {
    // A custom greeting is used only while its switch is on; otherwise the language text is the
    // greeting.
    if (config::On(settings.useCustomGreeting)) return config::FieldText(settings.customGreeting);
    return config::Text("msgGreetingMessage");
}

// Starts listening; any failure goes to the front end.
bool StartService(FtpService& service, int port, FrontEnd& frontEnd) {
    // Catching every std::exception, not only FtpStartError, means a failed start returns false.
    // ServeUntilExit then skips RunUntilExit but still saves.
    try {
        service.Start(port, config::CurrentSettings().maxConnections);
        return true;
    } catch (const std::exception& e) {
        frontEnd.ServerStartFailed(port, e.what());
        return false;
    }
}

}  // namespace

void LoadStartupState() {
    LoadAccountAndSettings();
    config::LoadProtection(config::ProtectionFilePath());
    config::LoadNetwork(config::NetworkFilePath());
    PublishProgramValues();
    config::DiscoverLanguages(config::FieldText(config::CurrentSettings().languageName));
}

void LoadServerState() {
    // Leftover save files are removed before any file of the data folder is read.
    platform::RemoveLeftoverSaveFiles(platform::DataFolder());
    for (const std::string& file :
         {config::AccessLogFile(config::CurrentSettings()), config::SettingsFilePath(), records::BlockFilePath()}) {
        // Written 0644 by earlier versions; they hold addresses and names.
        platform::RestrictToOwner(file);
    }
    config::PublishMenuTexts();
    // Clearing before loading leaves the list holding exactly what the block file holds, with no
    // duplicates if this runs again.
    records::blockList.WithLocked([](records::TimedRecordList& list) {
        list.Clear();
        list.LoadFromFile(records::BlockFilePath());
    });
    accounts::Accounts().LoadOtherAccounts();
    // The last connections are emptied and then rebuilt only from the access log of the settings
    // now in force.
    records::lastConnections.WithLocked([](records::TimedRecordList& list) { list.Clear(); });
    records::RebuildLastConnections(config::AccessLogFile(config::CurrentSettings()));
}

std::string SaveFailureText(const std::string& fileName) {
    return "Could not save " + fileName + "; the file on disk was left as it was.";
}

ServeResult ServeUntilExit(FrontEnd& frontEnd, const FtpServiceFactory& createService, int port,
                           platform::InstanceServer* instance) {
    // The front end is the UiBridge of the service, so session threads report to it.
    std::unique_ptr<FtpService> service = createService(frontEnd);
    if (instance) {
        // The handler holds a reference to frontEnd, so it must be removed before frontEnd can go
        // away.
        instance->SetHandler([&frontEnd](InstanceRequest request) { AnswerSecondStart(frontEnd, request); });
    }
    ShowStartupBalloon(frontEnd);
    service->SetGreeting(GreetingLine(config::CurrentSettings()));

    const bool listening = StartService(*service, port, frontEnd);
    if (listening) {
        frontEnd.ServerListening(service->ListeningPort());
        frontEnd.RunUntilExit(*service);
    }
    // The handler is removed before saving, so a second start can no longer reload the anonymous
    // account while the accounts are written.
    if (instance) instance->SetHandler(nullptr);
    const std::vector<std::string> unsaved = SaveInOrder(std::move(service));
    for (const std::string& file : unsaved) frontEnd.SaveFailed(SaveFailureText(file));
    // saved is true only when no file failed; listened stays false after a failed start even
    // though saving still ran.
    return {listening, unsaved.empty()};
}

std::vector<std::string> SaveInOrder(std::unique_ptr<FtpService> service) {
    // Resetting first ends every session before the first file is written.
    service.reset();
    std::vector<std::string> unsaved;
    // No session is left, so saving slot by slot writes what SaveAll would,
    // and tells which file failed.
    const std::vector<std::string> users = accounts::Accounts().UserNames();
    // Index i is both the slot saved and the position in the user list, so a negative result names
    // the file of users[i].
    for (int i = 0; i < static_cast<int>(users.size()); ++i) {
        if (accounts::Accounts().SaveAccountAt(i) < 0) unsaved.push_back(accounts::AccountFileName(users[i]));
    }
    // Automatic bans end with the run: a saved one would come back without
    // its end time.
    DropAutomaticBans();
    const std::string blockFile = records::BlockFilePath();
    // WithLocked passes on the lambda's result, so the save runs and is checked under one hold of
    // the lock.
    if (!records::blockList.WithLocked([&](records::TimedRecordList& list) { return list.SaveToFile(blockFile); })) {
        unsaved.push_back(blockFile);
    }
    const std::string settingsFile = config::SettingsFilePath();
    if (!config::SaveSettings(config::CurrentSettings(), settingsFile)) unsaved.push_back(settingsFile);
    return unsaved;
}

}  // namespace corvane::session
