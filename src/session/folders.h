#pragma once
// The virtual folder tree: changing the working directory, listing "/" (the
// account's shares) or a folder inside a share, and the size of a file.
//
// Threads: session threads, several at once.

#include <cstdint>
#include <string>

#include "ftp/handler.h"
#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

// The reply to a change into a folder that does not exist, or that lies
// outside the share.
inline constexpr const char* kDirectoryNotExists = "Directory not exists!";

// The folder that becomes the working directory, or the refusal.
ftp::Result<std::string> ChangeDirectory(UiBridge& ui, Session& session, const std::string& directory);
// The entries of a folder, or of "/" (the account's visible shares); a file
// lists as itself; a 550 for a path that names nothing.
ftp::Result<ftp::Listing> ListDirectory(UiBridge& ui, Session& session, const std::string& path);
// The facts of one entry (MLST, MDTM, MLSD); a 550 when there is none.
ftp::Result<ftp::ListEntry> Describe(UiBridge& ui, Session& session, const std::string& path);
// The size of a readable file; -1 when there is none.
std::int64_t FileSize(UiBridge& ui, Session& session, const std::string& path);

}  // namespace corvane::session
