#pragma once
// The virtual folder tree: changing the working directory, listing "/" (the
// account's shares) or a folder inside a share, and the size of a file.
//
// Threads: session threads, several at once.

#include <cstdint>
#include <string>

#include "ftp/ftp_list.h"
#include "session/ftp_service.h"
#include "session/share_target.h"

namespace corvane::session {

// The reply to a change into a folder that does not exist, or that lies
// outside the share.
inline constexpr const char* kDirectoryNotExists = "Directory not exists!";

void ChangeDirectory(UiBridge& ui, Session& session, std::string& directory);
void ListDirectory(UiBridge& ui, Session& session, const std::string& path, ftp::TIdFTPListItems& listing);
void GetFileSize(UiBridge& ui, Session& session, const std::string& path, std::int64_t& size);

}  // namespace corvane::session
