#include "session/folders.h"

#include <vector>

#include "accounts/account_table.h"
#include "accounts/share_paths.h"
#include "config/settings.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/text.h"
#include "records/access_log.h"
#include "session/event_context.h"

namespace corvane::session {

namespace {

// --- change of directory ---

// The local folder the directory names, when it exists inside its share.
std::optional<std::string> FolderOf(const EventContext& event, const std::string& directory, bool& accountGone) {
    ShareTarget target;
    const Lookup lookup = FindTarget(event.user, directory, target);
    accountGone = lookup == Lookup::kAccountGone;
    if (lookup != Lookup::kFound) return std::nullopt;
    const auto root = OpenShare(target);
    if (!root || root->Facts(target.relative).kind != platform::EntryKind::kFolder) return std::nullopt;
    return target.local;
}

ftp::Reply RefuseChange(const EventContext& event) {
    event.Record(records::kKindChangeDirectory, event.session.WorkingDir(), "NOT EXISTS");
    return ftp::Reply(501, kDirectoryNotExists);
}

// --- listings ---

struct ShareEntry {
    std::int32_t flags;
    platform::SystemTime added;
    std::string name;
    std::string path;
};

std::vector<ShareEntry> SharesOf(std::string_view user, bool& accountGone) {
    std::vector<ShareEntry> shares;
    accountGone = !accounts::Accounts().ReadAccount(user, [&](const accounts::Account& account) {
        shares.reserve(account.shares.size());
        for (const auto& share : account.shares) shares.push_back({share.flags, share.added, share.name, share.path});
    });
    return shares;
}

// Drops from the account the shares whose folder has gone, as the switch
// asks; the account file is written at shutdown.
void DropMissingShares(std::string_view user, std::vector<ShareEntry>& shares) {
    std::vector<std::string> gone;
    std::erase_if(shares, [&](const ShareEntry& share) {
        if (platform::FolderExists(share.path)) return false;
        gone.push_back(share.name);
        return true;
    });
    if (gone.empty()) return;
    const int index = accounts::Accounts().FindAccount(user);
    accounts::Accounts().EditAccount(
        index,
        [&](accounts::Account& account) {
            if (!platform::EqualsNoCase(account.userName, user)) return;
            for (const std::string& name : gone) {
                std::string folder = "/" + name;
                const int share = accounts::FindShareByFolder(account, folder);
                if (share >= 0 && !platform::FolderExists(account.shares[static_cast<std::size_t>(share)].path))
                    accounts::RemoveShare(account, share);
            }
        },
        false);
}

// `permissions`: the three letters shown for owner, group and others alike.
void FillEntry(ftp::ListEntry& entry, std::string_view name, bool folder, std::int64_t size,
               const platform::SystemTime& time, const std::string& permissions) {
    entry.name = name;
    entry.type = folder ? ftp::EntryType::kFolder : ftp::EntryType::kFile;
    entry.size = size;
    entry.modified = ftp::LocalTimeOf(time);
    entry.owner = "root";
    entry.group = "root";
    entry.permissions = permissions + permissions + permissions;
}

void ListRoot(const EventContext& event, const std::string& path, ftp::Listing& listing) {
    bool accountGone = false;
    std::vector<ShareEntry> shares = SharesOf(event.user, accountGone);
    if (accountGone) return event.session.Close();
    if (config::On(event.settings.dropMissingShares)) DropMissingShares(event.user, shares);
    for (const ShareEntry& share : shares) {
        if (share.flags & (accounts::kShareInvisible | accounts::kShareDisabled)) continue;
        FillEntry(listing.Add(), share.name, true, 1024, share.added, accounts::PermissionText(share.flags));
    }
    event.Record(records::kKindListDirectory, path, path);
}

// The folder's entries are read while the listing is sent: the listing
// holds the open folder and its share until the last entry has gone out.
void ListShareFolder(const EventContext& event, const std::string& path, ftp::Listing& listing) {
    ShareTarget target;
    const Lookup lookup = FindTarget(event.user, path, target);
    if (lookup == Lookup::kAccountGone) return event.session.Close();
    if (lookup != Lookup::kFound) return;
    auto root = OpenShare(target);
    if (!root) return;
    std::shared_ptr<platform::FolderReader> reader =
        platform::ShareRoot::OpenFolder(std::make_shared<const platform::ShareRoot>(std::move(*root)), target.relative);
    if (!reader) return;
    const bool showHidden = config::On(event.settings.showHiddenFiles);
    const std::string perms = accounts::PermissionText(target.flags);
    // A link that leads outside the share comes as a missing entry and is
    // left out, like one that dangles.
    listing.SetSource([reader, showHidden, perms](ftp::ListEntry& out) {
        platform::FolderEntry entry;
        while (reader->Next(entry)) {
            const platform::EntryFacts& facts = entry.facts;
            if (!showHidden && entry.name.front() == '.') continue;
            if (facts.kind == platform::EntryKind::kMissing) continue;
            FillEntry(out, entry.name, facts.kind == platform::EntryKind::kFolder, facts.size,
                      platform::LocalTimeOf(facts.modified), perms);
            return true;
        }
        return false;
    });
    event.Record(records::kKindListDirectory, path, target.local);
}

}  // namespace

ftp::Result<std::string> ChangeDirectory(UiBridge& ui, Session& session, const std::string& requested) {
    const EventContext event(ui, session);
    std::string directory = requested.empty() ? "/" : requested;
    std::string local;
    if (directory != "/") {
        bool accountGone = false;
        const auto folder = FolderOf(event, directory, accountGone);
        if (accountGone) {
            session.Close();
            return ftp::Reply();
        }
        if (!folder) return RefuseChange(event);
        local = *folder;
        if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    } else if (!AccountExists(event.user)) {
        session.Close();
        return ftp::Reply();
    }
    event.TouchLastConnection(directory);
    event.Record(records::kKindChangeDirectory, directory, local);
    return directory;
}

ftp::Listing ListDirectory(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    std::string stripped = path;
    accounts::StripListOption(stripped);
    ftp::Listing listing;
    if (platform::EqualsNoCase(stripped, "/")) {
        ListRoot(event, stripped, listing);
    } else {
        ListShareFolder(event, stripped, listing);
    }
    return listing;
}

std::int64_t FileSize(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    ShareTarget target;
    const Lookup lookup = FindTarget(event.user, path, target);
    if (lookup == Lookup::kAccountGone) {
        session.Close();
        return -1;
    }
    if (lookup != Lookup::kFound || !target.Has(accounts::kShareRead)) return -1;
    const auto root = OpenShare(target);
    if (!root) return -1;
    const platform::EntryFacts facts = root->Facts(target.relative);
    return facts.kind == platform::EntryKind::kFile ? facts.size : -1;
}

}  // namespace corvane::session
