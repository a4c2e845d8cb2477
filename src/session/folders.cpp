#include "session/folders.h"

#include <charconv>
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
    return ftp::Reply(550, kDirectoryNotExists);
}

// The answer for a path that names nothing the client may see; it never
// tells where the shares lie on the disk.
ftp::Reply NoSuchEntry() { return ftp::Reply(550, "No such file or folder."); }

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

// What the share's rights let a client do with an entry, in the letters of
// the perm fact: a file can be read (r) with read access; with full access
// it can be deleted (d) and renamed (f), and written (w, a) unless the file
// itself refuses writing. A folder can be entered and listed (e, l); with
// full access files and folders can be made in it (c, m), and it can be
// removed and renamed (d, f) unless it is the share's own folder.
std::string RightsOf(bool folder, std::int32_t flags, bool writable, bool shareFolder) {
    const bool read = (flags & accounts::kShareRead) != 0;
    const bool full = (flags & accounts::kShareFull) != 0;
    std::string rights;
    if (folder) {
        if (read) rights += "el";
        if (full && writable) rights += "cm";
        if (full && !shareFolder) rights += "df";
    } else {
        if (read) rights += "r";
        if (full) rights += writable ? "adfw" : "df";
    }
    return rights;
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

// An entry below a share, from what the disk says of it.
void FillEntry(ftp::ListEntry& entry, std::string_view name, const platform::EntryFacts& facts, std::int32_t flags,
               bool shareFolder) {
    const bool folder = facts.kind == platform::EntryKind::kFolder;
    FillEntry(entry, name, folder, facts.size, platform::LocalTimeOf(facts.modified), accounts::PermissionText(flags));
    entry.modifiedAt = std::chrono::sys_seconds{std::chrono::seconds{facts.modified}};
    entry.rights = RightsOf(folder, flags, facts.writable, shareFolder);
    // Device and inode in hexadecimal: the same file under any path.
    char unique[40];
    char* end = std::to_chars(unique, unique + 20, facts.device, 16).ptr;
    *end++ = 'g';
    end = std::to_chars(end, unique + sizeof unique, facts.inode, 16).ptr;
    entry.unique.assign(unique, end);
}

// A share as an entry of "/".
void FillShareEntry(ftp::ListEntry& entry, const std::string& name, std::int32_t flags,
                    const platform::SystemTime& added) {
    FillEntry(entry, name, true, 1024, added, accounts::PermissionText(flags));
    entry.modifiedAt = std::chrono::floor<std::chrono::seconds>(platform::ToSystemClock(added));
    entry.rights = RightsOf(true, flags, true, true);
}

std::string LastElement(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ListRoot(const EventContext& event, const std::string& path, ftp::Listing& listing) {
    bool accountGone = false;
    std::vector<ShareEntry> shares = SharesOf(event.user, accountGone);
    if (accountGone) return event.session.Close();
    if (config::On(event.settings.dropMissingShares)) DropMissingShares(event.user, shares);
    for (const ShareEntry& share : shares) {
        if (share.flags & (accounts::kShareInvisible | accounts::kShareDisabled)) continue;
        FillShareEntry(listing.Add(), share.name, share.flags, share.added);
    }
    event.Record(records::kKindListDirectory, path, path);
}

// A folder's entries are read while the listing is sent: the listing holds
// the open folder and its share until the last entry has gone out. A file
// lists as itself. Nothing (a 550) for a path that names neither.
ftp::Result<ftp::Listing> ListShareFolder(const EventContext& event, const std::string& path) {
    ShareTarget target;
    const Lookup lookup = FindTarget(event.user, path, target);
    if (lookup == Lookup::kAccountGone) {
        event.session.Close();
        return ftp::Reply();
    }
    if (lookup != Lookup::kFound) return NoSuchEntry();
    auto root = OpenShare(target);
    if (!root) return NoSuchEntry();
    const platform::EntryFacts facts = root->Facts(target.relative);
    ftp::Listing listing;
    if (facts.kind == platform::EntryKind::kFile) {
        FillEntry(listing.Add(), LastElement(path), facts, target.flags, false);
        event.Record(records::kKindListDirectory, path, target.local);
        return listing;
    }
    if (facts.kind != platform::EntryKind::kFolder) return NoSuchEntry();
    std::shared_ptr<platform::FolderReader> reader =
        platform::ShareRoot::OpenFolder(std::make_shared<const platform::ShareRoot>(std::move(*root)), target.relative);
    if (!reader) return NoSuchEntry();
    const bool showHidden = config::On(event.settings.showHiddenFiles);
    const std::int32_t flags = target.flags;
    // A link that leads outside the share comes as a missing entry and is
    // left out, like one that dangles.
    listing.SetSource([reader, showHidden, flags](ftp::ListEntry& out) {
        platform::FolderEntry entry;
        while (reader->Next(entry)) {
            const platform::EntryFacts& facts = entry.facts;
            if (!showHidden && entry.name.front() == '.') continue;
            if (facts.kind == platform::EntryKind::kMissing) continue;
            FillEntry(out, entry.name, facts, flags, false);
            return true;
        }
        return false;
    });
    event.Record(records::kKindListDirectory, path, target.local);
    return listing;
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

ftp::Result<ftp::Listing> ListDirectory(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    if (path != "/") return ListShareFolder(event, path);
    ftp::Listing listing;
    ListRoot(event, path, listing);
    return listing;
}

ftp::Result<ftp::ListEntry> Describe(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    ftp::ListEntry entry;
    if (path == "/") {
        if (!AccountExists(event.user)) {
            session.Close();
            return ftp::Reply();
        }
        entry.name = path;
        entry.type = ftp::EntryType::kFolder;
        entry.rights = "el";
        return entry;
    }
    ShareTarget target;
    const Lookup lookup = FindTarget(event.user, path, target);
    if (lookup == Lookup::kAccountGone) {
        session.Close();
        return ftp::Reply();
    }
    if (lookup != Lookup::kFound) return NoSuchEntry();
    const auto root = OpenShare(target);
    if (!root) return NoSuchEntry();
    const platform::EntryFacts facts = root->Facts(target.relative);
    if (facts.kind != platform::EntryKind::kFile && facts.kind != platform::EntryKind::kFolder) return NoSuchEntry();
    FillEntry(entry, path, facts, target.flags, target.relative.empty());
    return entry;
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
