#include "session/files.h"

#include <cerrno>
#include <stdexcept>

#include "accounts/account.h"
#include "config/settings.h"
#include "platform/file_stream.h"
#include "platform/file_tree.h"
#include "platform/share_root.h"
#include "platform/trash.h"
#include "records/access_log.h"
#include "session/event_context.h"
#include "session/transfer_stream.h"

namespace corvane::session {

namespace {

constexpr const char* kNoRight = "Permission denied.";
constexpr const char* kNotFound = "No such file or folder.";

// The reason a refused change gives, from the file system's error.
const char* ReasonOf(int error) {
    switch (error) {
        case ENOENT: return kNotFound;
        case EEXIST: return "Already exists.";
        case ENOTEMPTY: return "Folder not empty.";
        case ENOTDIR: return "Not a folder.";
        case EISDIR: return "Is a folder.";
        case EACCES:
        case EPERM:
        case EROFS: return kNoRight;
        default: return "Action failed.";
    }
}

ftp::Reply Refuse(const char* reason) { return ftp::Reply(550, reason); }

// The answer to a change that `Resolve` refused: none for a session that was
// just closed, else "no right".
ftp::Outcome RefuseUnresolved(const Session& session) {
    if (session.IsClosing()) return ftp::Reply();
    return Refuse(kNoRight);
}

// The share of `path` when it grants `right`; closes the session of a
// deleted account. False when the handler has nothing more to do.
bool Resolve(const EventContext& event, const std::string& path, std::int32_t right, ShareTarget& target) {
    const Lookup lookup = FindTarget(event.user, path, target);
    if (lookup == Lookup::kAccountGone) {
        event.session.Close();
        return false;
    }
    return lookup == Lookup::kFound && target.Has(right) && !target.local.empty();
}

// Checks that the entry exists inside the share. A link counts only when it
// leads to something inside; one leading outside, or dangling, is answered
// exactly as a name that is not there. `facts` describe the entry (a link's
// target); the error says why not.
int CheckExisting(const platform::ShareRoot& root, const ShareTarget& target, platform::EntryFacts& facts) {
    facts = root.Facts(target.relative);
    return facts.kind == platform::EntryKind::kMissing ? ENOENT : 0;
}

void AnnounceTransfer(const EventContext& event, std::int32_t kind, const std::string& path, const std::string& local,
                      const char* titleKey) {
    event.Record(kind, path, local);
    event.TouchLastConnection(path);
    if (config::On(event.settings.showFileBalloon))
        event.Balloon(1, titleKey, {{"msgIP", event.PeerIP()}, {"msgUsername", event.user}, {"msgFile", path}});
}

// --- uploads ---

platform::FileStreamMode UploadMode(const Session& session, ftp::StoreMode mode) {
    if (mode == ftp::StoreMode::kAppend) return platform::FileStreamMode::kAppend;
    if (mode == ftp::StoreMode::kUnique) return platform::FileStreamMode::kCreateNew;
    // A resumed upload keeps what the client already sent.
    return session.RestartOffset() > 0 ? platform::FileStreamMode::kOverwrite : platform::FileStreamMode::kReplace;
}

// STOU: the first free name among the one the engine chose and that name
// followed by ".1", ".2", ...; never an existing file.
std::unique_ptr<platform::FileStream> CreateUnique(std::string& path, ShareTarget& target,
                                                   const platform::ShareRoot& root, int& error) {
    const std::string basePath = path;
    const std::string baseLocal = target.local;
    const std::string baseRelative = target.relative;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = attempt == 0 ? std::string() : "." + std::to_string(attempt);
        auto file = root.OpenFile(baseRelative + suffix, platform::FileStreamMode::kCreateNew, error);
        if (file || error != EEXIST) {
            path = basePath + suffix;
            target.local = baseLocal + suffix;
            target.relative = baseRelative + suffix;
            return file;
        }
    }
    return nullptr;
}

// The refusal of a transfer that could not open its file; it names the
// client's own path, never where the share lies on the disk.
std::string CannotOpen(bool create, const std::string& path) {
    return (create ? "Cannot create file " : "Cannot open file ") + path;
}

// --- removal ---

// Removes the entry, into the desktop's trash when the owner asks for it
// (moved there from its folder's descriptor, never by path; the trash
// remembers the local path the owner knows it by).
int RemoveWithTrashOption(const EventContext& event, const platform::ShareRoot& root, const ShareTarget& target,
                          bool folder) {
    if (config::On(event.settings.deleteToTrash)) return platform::MoveToTrash(root, target.relative, target.local);
    return folder ? root.RemoveFolder(target.relative) : root.RemoveEntry(target.relative);
}

}  // namespace

std::unique_ptr<ftp::Stream> RetrieveFile(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, path, accounts::kShareRead, target)) return nullptr;
    const auto root = OpenShare(target);
    int error = 0;
    auto file = root ? root->OpenFile(target.relative, platform::FileStreamMode::kRead, error) : nullptr;
    if (!file) throw std::runtime_error(CannotOpen(false, path));
    auto stream = std::make_unique<TransferStream>(std::move(file));
    AnnounceTransfer(event, records::kKindRetrieveFile, path, target.local, "msgRetriveFile");
    return stream;
}

ftp::Upload StoreFile(UiBridge& ui, Session& session, const std::string& path, ftp::StoreMode mode) {
    const EventContext event(ui, session);
    ftp::Upload upload{nullptr, path};
    ShareTarget target;
    if (!Resolve(event, path, accounts::kShareFull, target)) return upload;
    const auto root = OpenShare(target);
    if (!root) return upload;
    std::unique_ptr<platform::FileStream> file;
    int error = 0;
    if (mode == ftp::StoreMode::kUnique) {
        file = CreateUnique(upload.path, target, *root, error);
    } else {
        file = root->OpenFile(target.relative, UploadMode(session, mode), error);
    }
    if (!file) {
        // A folder on the way that is not there (or a link leading outside
        // the share) gets the plain refusal; a file that cannot be opened
        // says so.
        const bool create = mode != ftp::StoreMode::kAppend;
        if (create && (error == ENOENT || error == ENOTDIR)) return upload;
        throw std::runtime_error(CannotOpen(create, upload.path));
    }
    upload.stream = std::make_unique<TransferStream>(std::move(file));
    AnnounceTransfer(event, records::kKindStoreFile, upload.path, target.local, "msgStoreFile");
    return upload;
}

ftp::Outcome DeleteFile(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, path, accounts::kShareFull, target)) return RefuseUnresolved(session);
    const auto root = OpenShare(target);
    if (!root) return Refuse(kNotFound);
    platform::EntryFacts facts;
    if (const int error = CheckExisting(*root, target, facts); error != 0) return Refuse(ReasonOf(error));
    if (!facts.isLink && facts.kind == platform::EntryKind::kFolder) return Refuse(ReasonOf(EISDIR));
    if (const int error = RemoveWithTrashOption(event, *root, target, false); error != 0)
        return Refuse(ReasonOf(error));
    event.Record(records::kKindDeleteFile, path, target.local);
    return std::nullopt;
}

ftp::Outcome RenameFile(UiBridge& ui, Session& session, const std::string& from, const std::string& to) {
    const EventContext event(ui, session);
    ShareTarget source;
    ShareTarget destination;
    const bool allowed =
        Resolve(event, from, accounts::kShareFull, source) && Resolve(event, to, accounts::kShareFull, destination);
    if (session.IsClosing()) return ftp::Reply();
    if (!allowed) return ftp::Reply(550, kRenameRefused);
    const auto sourceRoot = OpenShare(source);
    const auto destinationRoot = OpenShare(destination);
    platform::EntryFacts facts;
    if (!sourceRoot || !destinationRoot || CheckExisting(*sourceRoot, source, facts) != 0 ||
        sourceRoot->Move(source.relative, *destinationRoot, destination.relative) != 0)
        return ftp::Reply(550, kRenameRefused);
    event.Record(records::kKindRenameFile, from, to);
    return ftp::Reply(250, kRenameDone);
}

ftp::Outcome MakeDirectory(UiBridge& ui, Session& session, const std::string& directory) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, directory, accounts::kShareFull, target)) return RefuseUnresolved(session);
    const auto root = OpenShare(target);
    if (!root) return Refuse(kNotFound);
    if (target.relative.empty()) return Refuse(kNoRight);
    if (const int error = root->MakeFolder(target.relative); error != 0) {
        // The name is taken by a link that leads outside the share (or
        // dangles): every other command treats it as missing, so saying
        // that it exists would let a client probe for hidden names.
        if (error == EEXIST && root->Facts(target.relative).kind == platform::EntryKind::kMissing)
            return Refuse(kNoRight);
        return Refuse(ReasonOf(error));
    }
    event.Record(records::kKindMakeDirectory, directory, target.local);
    return std::nullopt;
}

ftp::Outcome RemoveDirectory(UiBridge& ui, Session& session, const std::string& directory) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, directory, accounts::kShareFull, target)) return RefuseUnresolved(session);
    const auto root = OpenShare(target);
    if (!root) return Refuse(kNotFound);
    platform::EntryFacts facts;
    if (const int error = CheckExisting(*root, target, facts); error != 0) return Refuse(ReasonOf(error));
    if (facts.kind != platform::EntryKind::kFolder) return Refuse(ReasonOf(ENOTDIR));
    // The share's own folder stays: without it the share is dead until the
    // owner makes it again.
    if (target.relative.empty()) return Refuse(kNoRight);
    if (const int error = RemoveWithTrashOption(event, *root, target, true); error != 0) return Refuse(ReasonOf(error));
    event.Record(records::kKindRemoveDirectory, directory, target.local);
    return std::nullopt;
}

ftp::Outcome SetModified(UiBridge& ui, Session& session, const std::string& path, std::chrono::sys_seconds time) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, path, accounts::kShareFull, target)) return RefuseUnresolved(session);
    const auto root = OpenShare(target);
    if (!root) return Refuse(kNotFound);
    platform::EntryFacts facts;
    if (const int error = CheckExisting(*root, target, facts); error != 0) return Refuse(ReasonOf(error));
    if (facts.kind != platform::EntryKind::kFile) return Refuse(ReasonOf(EISDIR));
    if (const int error = root->SetModified(target.relative, static_cast<std::time_t>(time.time_since_epoch().count()));
        error != 0)
        return Refuse(ReasonOf(error));
    event.Record(records::kKindStoreFile, path, target.local);
    return std::nullopt;
}

}  // namespace corvane::session
