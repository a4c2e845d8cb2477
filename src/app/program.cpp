#include "app/program.h"

#include <memory>
#include <string>

#include "accounts/account_table.h"
#include "app/folder_switches.h"
#include "config/current_settings.h"
#include "config/settings.h"
#include "platform/autostart.h"
#include "platform/data_folder.h"
#include "platform/qt/instance_handoff.h"
#include "platform/signals.h"
#include "ui/start_share_editor.h"

namespace corvane::app {

namespace {

using platform::InstanceRequest;

// With a display, /ADD opens the share editor; its Cancel sets `cancelled`.
SwitchOutcome RunSwitches(const CommandLine& cl, FrontEndKind frontEndKind, bool& cancelled, std::ostream& err) {
    SwitchActions actions;
    const int port = cl.port.value_or(config::CurrentSettings().ftpPort);
    actions.add = [&err, &cancelled, frontEndKind, port](const std::string& folder) {
        if (frontEndKind == FrontEndKind::kDesktop) {
            if (cancelled) return false;
            cancelled = ui::AddShareAtStart(SwitchFolderPath(folder), port) == ui::StartShareResult::kCancelled;
            if (cancelled) return false;
        } else if (!AddFolderSwitch(folder, err)) {
            return false;
        }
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
    // A name that could not be taken although nobody answers on it: go on as
    // a first start, without the handoff.
    const bool anotherInstance = !instance && platform::RunningInstanceExists(dataFolder);

    session::LoadStartupState();
    bool addCancelled = false;
    const SwitchOutcome outcome = RunSwitches(cl, frontEndKind, addCancelled, err);
    accounts::Accounts().SaveAccountAt(0);
    if (addCancelled) return kExitOk;

    if (anotherInstance) return HandOverToRunningInstance(dataFolder, outcome, err);
    if (outcome.endAfterSwitches) return kExitOk;

    session::LoadServerState();
    const std::unique_ptr<session::FrontEnd> frontEnd = CreateFrontEnd(frontEndKind, out, err);
    const int port = cl.port.value_or(config::CurrentSettings().ftpPort);
    const bool served = session::ServeUntilExit(*frontEnd, createService, port, instance.get());
    return served ? kExitOk : kExitStartFailed;
}

}  // namespace corvane::app
