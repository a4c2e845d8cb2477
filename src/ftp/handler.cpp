/*
 * Default Handler answers: the command methods refuse with 550, except ListDirectory, which
 * throws. Login admits no one, Greeting gives 220 "Ready.", and the notices do nothing.
 */
#include "ftp/handler.h"

#include "ftp/errors.h"

namespace corvane::ftp {
namespace {

// Example: "CWD" gives 550 "\"CWD\" Command not implemented."; the Reply converts to any Result or
// Outcome.
Reply NotImplemented(const char* word) { return Reply(550, std::string("\"") + word + "\" Command not implemented."); }

const char* const kNotTaken = "Requested file action not taken.";

}  // namespace

Reply Handler::Greeting() { return Reply(220, "Ready."); }

bool Handler::Login(Session&, const std::string&, const std::string&) { return false; }

Result<std::string> Handler::ChangeDirectory(Session&, const std::string&) { return NotImplemented("CWD"); }

Outcome Handler::MakeDirectory(Session&, const std::string&) { return NotImplemented("MKD"); }

Outcome Handler::RemoveDirectory(Session&, const std::string&) { return NotImplemented("RMD"); }

void Handler::Banned(Session&, std::chrono::seconds) {}

// Delete and rename refuse without naming the command.
Outcome Handler::DeleteFile(Session&, const std::string&) { return Reply(550, kNotTaken); }

Outcome Handler::RenameFile(Session&, const std::string&, const std::string&) { return Reply(550, kNotTaken); }

Result<std::int64_t> Handler::FileSize(Session&, const std::string&) { return NotImplemented("SIZE"); }

Result<std::unique_ptr<Stream>> Handler::RetrieveFile(Session&, const std::string&) { return NotImplemented("RETR"); }

Result<Upload> Handler::StoreFile(Session&, const std::string&, StoreMode mode) {
    // kReplace, the remaining mode, is named STOR.
    return NotImplemented(mode == StoreMode::kAppend ? "APPE" : mode == StoreMode::kUnique ? "STOU" : "STOR");
}

// LIST is not among the commands whose exceptions become 550, so this ends the session through
// Failed().
Result<Listing> Handler::ListDirectory(Session&, const std::string&) { throw Error("No listing handler."); }

Result<ListEntry> Handler::Describe(Session&, const std::string&) { return NotImplemented("MLST"); }

// Also the answer to SITE UTIME, though the text names MFMT.
Outcome Handler::SetModified(Session&, const std::string&, std::chrono::sys_seconds) { return NotImplemented("MFMT"); }

void Handler::Disconnected(Session&) {}

void Handler::Failed(Session&, const std::exception&) {}

}  // namespace corvane::ftp
