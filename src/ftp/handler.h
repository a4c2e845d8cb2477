#pragma once
// Handler: what the engine asks of the application. The application gives
// the server one handler; the engine calls it on the session thread of the
// client concerned (Greeting on the listener thread), with no engine lock
// held, so a handler that touches shared state locks it itself. Several
// sessions call the handler at once.
//
// Every method answers with a result: the value the command goes on with,
// or the reply that answers the command instead (the engine then does
// nothing further for it; a stream is not handed over). Paths arrive
// combined with the working directory.
//
// A method may throw: for CWD, CDUP, RETR, STOR, STOU and APPE the client
// then gets "550 <message>" and the session goes on; for other commands the
// exception reaches Failed() and the session ends.
//
// The defaults answer as a server that implements nothing: a refusal that
// names the command, no login, and a listing that ends the session.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ftp/listing.h"
#include "ftp/reply.h"
#include "ftp/stream.h"

namespace corvane::ftp {

class Session;

// The value a command goes on with, or the reply that ends it instead.
template <class T>
class Result {
public:
    Result(T value) : outcome_(std::move(value)) {}      // NOLINT: a value is a result
    Result(Reply reply) : outcome_(std::move(reply)) {}  // NOLINT: so is a reply

    bool HasValue() const { return outcome_.index() == 0; }
    T& Value() { return std::get<0>(outcome_); }
    Reply& Answer() { return std::get<1>(outcome_); }

private:
    std::variant<T, Reply> outcome_;
};

// For a command without a value: nothing = carried out (the engine sends
// its own success reply), or the reply to send instead.
using Outcome = std::optional<Reply>;

enum class StoreMode {
    kReplace,  // STOR
    kAppend,   // APPE: the engine writes at the end
    kUnique,   // STOU: create the file without replacing an existing one
};

struct Upload {
    std::unique_ptr<Stream> stream;
    // STOU: the path of the file created (the engine proposes one, the
    // application may take another name); the client is told its last
    // part in "150 FILE: name".
    std::string path;
};

class Handler {
public:
    virtual ~Handler() = default;

    // The reply a new client reads first. Listener thread.
    virtual Reply Greeting();
    // PASS for a named user: true admits the client.
    virtual bool Login(Session& session, const std::string& user, const std::string& password);
    // The directory that becomes the working directory.
    virtual Result<std::string> ChangeDirectory(Session& session, const std::string& directory);
    virtual Outcome MakeDirectory(Session& session, const std::string& directory);
    virtual Outcome RemoveDirectory(Session& session, const std::string& directory);
    virtual Outcome DeleteFile(Session& session, const std::string& path);
    virtual Outcome RenameFile(Session& session, const std::string& from, const std::string& to);
    // The size in bytes; negative when there is no such file.
    virtual Result<std::int64_t> FileSize(Session& session, const std::string& path);
    // The stream to send, positioned anywhere (the engine seeks to the
    // restart offset); null when there is nothing to send.
    virtual Result<std::unique_ptr<Stream>> RetrieveFile(Session& session, const std::string& path);
    // The stream to write into; a null stream refuses the upload.
    virtual Result<Upload> StoreFile(Session& session, const std::string& path, StoreMode mode);
    // The entries of the folder `path` (options such as "-la" are already
    // gone), or the one entry of a file; a reply (550) when there is none.
    virtual Result<Listing> ListDirectory(Session& session, const std::string& path);
    // The facts of the one entry `path` (MLST, MDTM, and MLSD to tell a
    // folder from a file), its name the client's path; a reply (550) when
    // there is no such entry.
    virtual Result<ListEntry> Describe(Session& session, const std::string& path);
    // Sets the modification time of the file `path` (MFMT, SITE UTIME).
    virtual Outcome SetModified(Session& session, const std::string& path, std::chrono::sys_seconds time);

    // Failed logins from the session's address have banned it for
    // `duration`; new clients from there are refused meanwhile.
    virtual void Banned(Session& session, std::chrono::seconds duration);
    // The session has ended; its transfer has finished and its stream is
    // freed. The last call of a session.
    virtual void Disconnected(Session& session);
    // An exception ended a command or a data connection failed; the session
    // goes on only when its connection still stands.
    virtual void Failed(Session& session, const std::exception& error);
};

}  // namespace corvane::ftp
