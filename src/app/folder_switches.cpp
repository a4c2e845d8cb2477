/*
 * Carries out /ADD and /DELETE directly on account slot 0, without windows. Both normalise the
 * folder with SwitchFolderPath and make slot 0 the current account before editing it. Adding goes
 * through the share editor's own routine, while removal edits the account and saves it only when a
 * share was removed.
 */
#include "app/folder_switches.h"

#include <filesystem>
#include <system_error>

#include "accounts/account_table.h"
#include "accounts/share_paths.h"
#include "config/current_settings.h"
#include "session/share_editing.h"

namespace corvane::app {

namespace {

constexpr int kAnonymousSlot = 0;

}  // namespace

std::string SwitchFolderPath(const std::string& folder) {
    // An empty folder is returned as is, without touching the filesystem.
    if (folder.empty()) return folder;
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(folder, ec);
    // When absolute() fails, the folder as given is still normalised rather than refused.
    if (ec) path = folder;
    return session::TrimSharePath(path.lexically_normal().string());
}

bool AddFolderSwitch(const std::string& folder, std::ostream& err) {
    const std::string path = SwitchFolderPath(folder);
    accounts::Accounts().SetCurrentAccount(kAnonymousSlot);
    const session::ShareEditResult result = session::AddShareFromEditor(
        accounts::Accounts(), kAnonymousSlot, path, session::DeriveShareName(path), /*fullControl=*/false,
        /*invisible=*/false, config::AccessLogFile(config::CurrentSettings()));
    if (result == session::ShareEditResult::kAdded) return true;
    // The refusal names the folder as typed, not the absolute path.
    err << "/ADD " << folder << ": " << session::RefusalText(result) << '\n';
    return false;
}

bool DeleteFolderSwitch(const std::string& folder) {
    const std::string path = SwitchFolderPath(folder);
    bool removed = false;
    accounts::Accounts().SetCurrentAccount(kAnonymousSlot);
    // The edit runs without saving, so nothing is written when no share matches. The save below
    // follows only a removal.
    accounts::Accounts().EditAccount(
        kAnonymousSlot,
        [&](accounts::Account& account) {
            const int index = accounts::FindShareByPath(account, path);
            if (index >= 0) removed = accounts::RemoveShare(account, index);
        },
        /*save=*/false);
    if (removed) accounts::Accounts().SaveAccountAt(kAnonymousSlot);
    return removed;
}

}  // namespace corvane::app
