#include "session/files.h"

#include <cerrno>
#include <stdexcept>

#include "accounts/account.h"
#include "config/settings.h"
#include "platform/file_stream.h"
#include "platform/file_tree.h"
#include "platform/qt/trash.h"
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

// The path naming an existing entry itself (a link is not followed), when
// the entry lies inside the share and a link in its place resolves inside
// the share too. `error` says why not.
std::optional<std::string> ExistingEntry(const ShareTarget& target, int& error) {
    const auto entry = EntryInside(target);
    if (!entry) {
        error = EACCES;
        return std::nullopt;
    }
    const platform::EntryFacts facts = platform::FactsOf(*entry);
    if (!facts.isLink && facts.kind == platform::EntryKind::kMissing) {
        error = ENOENT;
        return std::nullopt;
    }
    if (facts.isLink && !ExistingInside(target)) {
        error = EACCES;
        return std::nullopt;
    }
    return entry;
}

void AnnounceTransfer(const EventContext& event, std::int32_t kind, const std::string& path,
                      const std::string& local, const char* titleKey) {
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

// Where an upload writes: the entry inside its confined parent folder, or,
// when the name is a link, the link's target inside the share.
std::optional<std::string> UploadPath(const ShareTarget& target) {
    const auto entry = EntryInside(target);
    if (!entry) return std::nullopt;
    if (!platform::FactsOf(*entry).isLink) return entry;
    const auto real = ExistingInside(target);
    if (real && platform::FactsOf(*real).kind == platform::EntryKind::kFile) return real;
    return std::nullopt;
}

// STOU: the first free name among the one the engine chose and that name
// followed by ".1", ".2", ...; never an existing file.
std::unique_ptr<platform::FileStream> CreateUnique(std::string& path, ShareTarget& target, const std::string& entry) {
    const std::string basePath = path;
    const std::string baseLocal = target.local;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = attempt == 0 ? std::string() : "." + std::to_string(attempt);
        int error = 0;
        auto file = platform::FileStream::Open(entry + suffix, platform::FileStreamMode::kCreateNew, error);
        if (file || error != EEXIST) {
            path = basePath + suffix;
            target.local = baseLocal + suffix;
            return file;
        }
    }
    return nullptr;
}

std::string CannotOpen(bool create, const std::string& local) {
    return (create ? "Cannot create file " : "Cannot open file ") + local;
}

// --- downloads ---

// The file to send, opened and checked in one go on the usual path. When
// that fails, the slower path-by-path checks decide how to refuse: a name
// that is simply not there gets the usual message, a path refused for
// leaving the share gets the engine's plain 550 (null returned).
std::unique_ptr<platform::FileStream> OpenForDownload(const ShareTarget& target) {
    int error = 0;
    // The mapped path is the share's folder and clean names below it, so
    // when no link lies on the way it cannot lead out of the share: one open
    // settles the usual case. A link anywhere sends it to the checks below.
    if (auto file = platform::FileStream::OpenForReadWithoutLinks(target.local, error)) return file;
    const auto root = ShareRoot(target);
    if (root) {
        auto file = platform::FileStream::OpenForReadWithin(target.local, *root, error);
        if (file) return file;
    }
    const auto real = ExistingInside(target);
    if (!real) {
        if (!ExistingEntry(target, error) && error == ENOENT) throw std::runtime_error(CannotOpen(false, target.local));
        return nullptr;
    }
    auto file = platform::FileStream::Open(*real, platform::FileStreamMode::kRead, error);
    if (!file) throw std::runtime_error(CannotOpen(false, target.local));
    return file;
}

// --- removal ---

int RemoveWithTrashOption(const EventContext& event, const std::string& path, bool folder) {
    if (config::On(event.settings.deleteToTrash)) return platform::MoveToTrash(path) ? 0 : EACCES;
    return folder ? platform::RemoveEmptyFolder(path) : platform::RemoveEntry(path);
}

}  // namespace

std::unique_ptr<ftp::Stream> RetrieveFile(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, path, accounts::ShareRead, target)) return nullptr;
    auto file = OpenForDownload(target);
    if (!file) return nullptr;
    auto stream = std::make_unique<TransferStream>(std::move(file));
    AnnounceTransfer(event, records::kKindRetrieveFile, path, target.local, "msgRetriveFile");
    return stream;
}

ftp::Upload StoreFile(UiBridge& ui, Session& session, const std::string& path, ftp::StoreMode mode) {
    const EventContext event(ui, session);
    ftp::Upload upload{nullptr, path};
    ShareTarget target;
    if (!Resolve(event, path, accounts::ShareFull, target)) return upload;
    const auto where = UploadPath(target);
    if (!where) return upload;
    std::unique_ptr<platform::FileStream> file;
    int error = 0;
    if (mode == ftp::StoreMode::kUnique) {
        file = CreateUnique(upload.path, target, *where);
    } else {
        file = platform::FileStream::Open(*where, UploadMode(session, mode), error);
    }
    if (!file) throw std::runtime_error(CannotOpen(mode != ftp::StoreMode::kAppend, target.local));
    upload.stream = std::make_unique<TransferStream>(std::move(file));
    AnnounceTransfer(event, records::kKindStoreFile, upload.path, target.local, "msgStoreFile");
    return upload;
}

ftp::Outcome DeleteFile(UiBridge& ui, Session& session, const std::string& path) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, path, accounts::ShareFull, target)) return RefuseUnresolved(session);
    int error = 0;
    const auto entry = ExistingEntry(target, error);
    if (!entry) return Refuse(ReasonOf(error));
    const platform::EntryFacts facts = platform::FactsOf(*entry);
    if (!facts.isLink && facts.kind == platform::EntryKind::kFolder) return Refuse(ReasonOf(EISDIR));
    error = RemoveWithTrashOption(event, *entry, false);
    if (error != 0) return Refuse(ReasonOf(error));
    event.Record(records::kKindDeleteFile, path, target.local);
    return std::nullopt;
}

ftp::Outcome RenameFile(UiBridge& ui, Session& session, const std::string& from, const std::string& to) {
    const EventContext event(ui, session);
    ShareTarget source;
    ShareTarget destination;
    const bool allowed = Resolve(event, from, accounts::ShareFull, source) &&
                         Resolve(event, to, accounts::ShareFull, destination);
    if (session.IsClosing()) return ftp::Reply();
    int error = 0;
    const auto oldEntry = allowed ? ExistingEntry(source, error) : std::nullopt;
    const auto newEntry = oldEntry ? EntryInside(destination) : std::nullopt;
    if (!newEntry || platform::MovePath(*oldEntry, *newEntry) != 0) return ftp::Reply(550, kRenameRefused);
    event.Record(records::kKindRenameFile, from, to);
    return ftp::Reply(250, kRenameDone);
}

ftp::Outcome MakeDirectory(UiBridge& ui, Session& session, const std::string& directory) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, directory, accounts::ShareFull, target)) return RefuseUnresolved(session);
    const auto entry = EntryInside(target);
    if (!entry) return Refuse(kNoRight);
    if (const int error = platform::MakeFolder(*entry); error != 0) return Refuse(ReasonOf(error));
    event.Record(records::kKindMakeDirectory, directory, target.local);
    return std::nullopt;
}

ftp::Outcome RemoveDirectory(UiBridge& ui, Session& session, const std::string& directory) {
    const EventContext event(ui, session);
    ShareTarget target;
    if (!Resolve(event, directory, accounts::ShareFull, target)) return RefuseUnresolved(session);
    const auto real = ExistingInside(target);
    if (!real) return Refuse(kNotFound);
    if (platform::FactsOf(*real).kind != platform::EntryKind::kFolder) return Refuse(ReasonOf(ENOTDIR));
    // The share's own folder may be removed (it has no parent inside the
    // share); anything else is removed by its name inside its folder.
    const auto root = ShareRoot(target);
    const auto act = root && *real == *root ? real : EntryInside(target);
    if (!act) return Refuse(kNoRight);
    if (const int error = RemoveWithTrashOption(event, *act, true); error != 0) return Refuse(ReasonOf(error));
    event.Record(records::kKindRemoveDirectory, directory, target.local);
    return std::nullopt;
}

}  // namespace corvane::session
