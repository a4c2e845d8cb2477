#pragma once
// File operations below the shares: download, upload (also append and
// unique names), delete, rename or move, make and remove folders. Every
// action stays inside the share's folder, needs the share's right (read for
// downloads, full access for every change), answers 550 with a short reason
// when it changes nothing, and is recorded only once it has been carried
// out.
//
// Threads: session threads, several at once. A stream handed to the engine
// is then used by the transfer thread.

#include <chrono>
#include <memory>
#include <string>

#include "ftp/handler.h"
#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

// The replies of a rename, as the clients of this server know them.
inline constexpr const char* kRenameRefused = "Permission denided!";
inline constexpr const char* kRenameDone = "Rename OK";

// The stream of a download; null when the share refuses it (the engine's
// plain 550). Throws with the reply's text when the file cannot be opened.
std::unique_ptr<ftp::Stream> RetrieveFile(UiBridge& ui, Session& session, const std::string& path);
// The stream of an upload and, for a unique name, the path created; a null
// stream when the share refuses it. Throws when the file cannot be opened.
ftp::Upload StoreFile(UiBridge& ui, Session& session, const std::string& path, ftp::StoreMode mode);
ftp::Outcome DeleteFile(UiBridge& ui, Session& session, const std::string& path);
ftp::Outcome RenameFile(UiBridge& ui, Session& session, const std::string& from, const std::string& to);
ftp::Outcome MakeDirectory(UiBridge& ui, Session& session, const std::string& directory);
ftp::Outcome RemoveDirectory(UiBridge& ui, Session& session, const std::string& directory);
// Sets a file's modification time (MFMT, SITE UTIME); recorded as a change
// of the file, like an upload.
ftp::Outcome SetModified(UiBridge& ui, Session& session, const std::string& path, std::chrono::sys_seconds time);

}  // namespace corvane::session
