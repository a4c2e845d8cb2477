#include "session/share_editing.h"

#include <optional>

#include "accounts/account_file.h"
#include "accounts/share_paths.h"
#include "config/language.h"
#include "platform/files.h"
#include "platform/text.h"
#include "records/access_log.h"

namespace corvane::session {

using accounts::Account;
using accounts::AccountTable;

std::string TrimSharePath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::string DeriveShareName(std::string_view path) {
    const std::string trimmed = TrimSharePath(path);
    if (trimmed == "/") return {};
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::int32_t ShareFlagsFor(bool fullControl, bool invisible) {
    std::int32_t flags = accounts::kShareRead;
    if (fullControl) flags |= accounts::kShareFull;
    if (invisible) flags |= accounts::kShareInvisible;
    return flags;
}

ShareEditResult CheckShareName(const Account& account, std::string_view name) {
    if (name.empty()) return ShareEditResult::kNameEmpty;
    // Both separators split a client's path, so such a share could never be
    // named as one folder under "/".
    if (name.find_first_of("/\\") != std::string_view::npos) return ShareEditResult::kNameInvalid;
    for (const accounts::Share& share : account.shares) {
        if (platform::EqualsNoCase(share.name, name)) return ShareEditResult::kNameTaken;
    }
    return ShareEditResult::kAdded;
}

ShareEditResult CheckNewShare(const Account& account, std::string& path, std::string_view name) {
    path = TrimSharePath(path);
    // A relative path would be resolved against whatever folder the program
    // runs in, and the path mapping refuses it anyway: such a share could
    // never be served.
    if (path.empty() || path.front() != '/' || !platform::FolderExists(path)) {
        return ShareEditResult::kFolderNotExists;
    }
    if (accounts::FindShareByPath(account, path) >= 0) return ShareEditResult::kFolderAlreadyShared;
    return CheckShareName(account, name);
}

ShareEditResult AddShareFromEditor(AccountTable& table, int accountIndex, std::string path, std::string_view name,
                                   bool fullControl, bool invisible, const std::string& logPath) {
    ShareEditResult result = ShareEditResult::kNoAccount;
    // The checks and the addition run under one lock, so nothing can slip a
    // share of the same path or name in between.
    table.EditAccount(
        accountIndex,
        [&](Account& account) {
            result = CheckNewShare(account, path, name);
            if (result != ShareEditResult::kAdded) return;
            // A full account or a text the file cannot hold: report it rather
            // than claim a share that does not exist.
            if (!accounts::AddShare(account, name, path, ShareFlagsFor(fullControl, invisible))) {
                result = ShareEditResult::kNotStored;
            }
        },
        /*save=*/false);
    if (result != ShareEditResult::kAdded) return result;
    table.SaveAccountAt(accountIndex);
    records::AppendAccessRecord(logPath, records::MakeAccessRecord(records::kKindShareChanged, "system", "system",
                                                                   "/" + std::string(name), path));
    return result;
}

bool DeleteShareFromPage(AccountTable& table, int accountIndex, int shareIndex, const std::string& logPath) {
    std::optional<accounts::Share> removed;
    table.EditAccount(
        accountIndex,
        [&](Account& account) {
            if (shareIndex < 0 || shareIndex >= static_cast<int>(account.shares.size())) return;
            removed = account.shares[static_cast<std::size_t>(shareIndex)];
            accounts::RemoveShare(account, shareIndex);
        },
        /*save=*/false);
    if (!removed) return false;
    table.SaveAccountAt(accountIndex);
    records::AppendAccessRecord(
        logPath, records::MakeAccessRecord(records::kKindShareDeleted, " ", " ", "/" + removed->name, removed->path));
    return true;
}

std::string_view RefusalKey(ShareEditResult result) {
    switch (result) {
        case ShareEditResult::kFolderNotExists: return "msgFolderNotExists";
        case ShareEditResult::kFolderAlreadyShared: return "msgFolderAlreadyShared";
        default: return {};
    }
}

std::string RefusalText(ShareEditResult result) {
    const std::string_view key = RefusalKey(result);
    if (!key.empty()) return config::Text(key);
    switch (result) {
        case ShareEditResult::kAdded: return {};
        case ShareEditResult::kNameEmpty: return "The share needs a name: this folder gives none.";
        case ShareEditResult::kNameInvalid: return "A share name cannot contain '/' or '\\'.";
        case ShareEditResult::kNameTaken: return "Another share already has this name.";
        case ShareEditResult::kNotStored:
            return "The share cannot be stored: the account is full, or its name or path is too long.";
        case ShareEditResult::kNoAccount: return "No such account.";
        default: return {};
    }
}

}  // namespace corvane::session
