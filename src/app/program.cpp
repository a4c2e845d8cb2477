#include "app/program.h"

#include <memory>
#include <string>

#include "accounts/account_file.h"
#include "accounts/account_table.h"
#include "app/folder_switches.h"
#include "config/current_settings.h"
#include "config/network.h"
#include "config/protection.h"
#include "config/settings.h"
#include "platform/autostart.h"
#include "platform/data_folder.h"
#include "platform/qt/instance_handoff.h"
#include "platform/signals.h"
#include "ui/start_share_editor.h"

namespace corvane::app {

namespace {

using platform::InstanceRequest;

// Names a file that could not be written on `err`.
void ReportUnsaved(const std::string& fileName, std::ostream& err) {
    err << "corvane-ftpserver: " << session::SaveFailureText(fileName) << '\n';
}

// `saved` is cleared when a file could not be written. With a display,
// /ADD opens the share editor; its Cancel sets `cancelled`.
SwitchOutcome RunSwitches(const CommandLine& cl, FrontEndKind frontEndKind, bool& cancelled, std::ostream& err,
                          bool& saved) {
    SwitchActions actions;
    const int port = cl.port.value_or(config::CurrentSettings().ftpPort);
    actions.add = [&err, &saved, &cancelled, frontEndKind, port](const std::string& folder) {
        if (frontEndKind == FrontEndKind::kDesktop) {
            if (cancelled) return false;
            cancelled = ui::AddShareAtStart(SwitchFolderPath(folder), port) == ui::StartShareResult::kCancelled;
            if (cancelled) return false;
        } else if (!AddFolderSwitch(folder, err)) {
            return false;
        }
        // The share editor may change a setting, so the settings are saved
        // after every share it adds.
        const std::string file = config::SettingsFilePath();
        if (!config::SaveSettings(config::CurrentSettings(), file)) {
            ReportUnsaved(file, err);
            saved = false;
        }
        return true;
    };
    actions.remove = [](const std::string& folder) { return DeleteFolderSwitch(folder); };
    return WalkSwitches(cl.switches, actions);
}

int HandOverToRunningInstance(const std::string& dataFolder, const SwitchOutcome& outcome, std::ostream& err) {
    if (!platform::SendToRunningInstance(dataFolder, InstanceRequest::kReloadAnonymous)) {
        err << "The running instance for " << dataFolder << " did not answer; nothing was handed over.\n";
        return kExitHandOffFailed;
    }
    if (!outcome.workDone) platform::SendToRunningInstance(dataFolder, InstanceRequest::kShowOptions);
    return kExitOk;
}

// The anonymous account as the switches left it; when it cannot be written
// that is named on `err` and `saved` is cleared.
void SaveAfterSwitches(std::ostream& err, bool& saved) {
    if (accounts::Accounts().SaveAccountAt(0) >= 0) return;
    ReportUnsaved(accounts::AccountFileName("anonymous"), err);
    saved = false;
}

}  // namespace

int RunProgram(const CommandLine& cl, FrontEndKind frontEndKind, const FtpServiceFactory& createService,
               std::ostream& out, std::ostream& err) {
    platform::BlockTerminationSignals();

    const std::string dataFolder = platform::ChooseDataFolder(cl.dataDir);
    platform::SetDataFolder(dataFolder);
    // Only the desktop program registers itself with the desktop session,
    // and it does so on the data folder it runs on.
    platform::PermitAutostartChanges(frontEndKind == FrontEndKind::kDesktop);
    if (!cl.dataDir.empty()) platform::SetAutostartArguments({"--data-dir", dataFolder});
    // Held until this call returns; a second start of the same data folder
    // hands over to it.
    std::unique_ptr<platform::InstanceServer> instance = platform::BecomePrimaryInstance(dataFolder);
    // A name that could not be taken although no instance of this user
    // answers on it (no runtime folder, or another user's socket): go on as
    // a first start, without the handoff, rather than not serve at all.
    const bool anotherInstance = !instance && platform::RunningInstanceExists(dataFolder);

    session::LoadStartupState();
    // The protection flags hold for this run only, over the file's values.
    config::SetProtectionOverrides(cl.protection);
    config::SetNetworkOverrides(cl.network);
    bool switchesSaved = true;
    bool addCancelled = false;
    const SwitchOutcome outcome = RunSwitches(cl, frontEndKind, addCancelled, err, switchesSaved);
    SaveAfterSwitches(err, switchesSaved);
    if (addCancelled) return switchesSaved ? kExitOk : kExitSaveFailed;

    if (anotherInstance) {
        const int code = HandOverToRunningInstance(dataFolder, outcome, err);
        return code == kExitOk && !switchesSaved ? kExitSaveFailed : code;
    }
    if (outcome.endAfterSwitches) return switchesSaved ? kExitOk : kExitSaveFailed;
    // A first start serves even when the switches' files could not be
    // written: the shutdown saves them again and reports what still fails.

    session::LoadServerState();
    const std::unique_ptr<session::FrontEnd> frontEnd = CreateFrontEnd(frontEndKind, out, err);
    const int port = cl.port.value_or(config::CurrentSettings().ftpPort);
    const session::ServeResult result = session::ServeUntilExit(*frontEnd, createService, port, instance.get());
    if (!result.listened) return kExitStartFailed;
    return result.saved ? kExitOk : kExitSaveFailed;
}

}  // namespace corvane::app
