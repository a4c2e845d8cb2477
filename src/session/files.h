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

#include <memory>
#include <string>

#include "ftp/stream.h"
#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

// The replies of a rename, as the clients of this server know them.
inline constexpr const char* kRenameRefused = "Permission denided!";
inline constexpr const char* kRenameDone = "Rename OK";

void RetrieveFile(UiBridge& ui, Session& session, const std::string& path, std::unique_ptr<ftp::TIdStream>& stream);
void StoreFile(UiBridge& ui, Session& session, std::string& path, std::unique_ptr<ftp::TIdStream>& stream,
               bool append, bool unique);
void DeleteFile(UiBridge& ui, Session& session, const std::string& path);
void RenameFile(UiBridge& ui, Session& session, const std::string& from, const std::string& to);
void MakeDirectory(UiBridge& ui, Session& session, std::string& directory);
void RemoveDirectory(UiBridge& ui, Session& session, std::string& directory);

}  // namespace corvane::session
