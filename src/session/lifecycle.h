#pragma once
// The start-up and shutdown sequences that every front end shares, so that
// the headless runner and the desktop windows load and save the same things
// in the same order:
//
//   LoadStartupState   every start, before the folder switches
//   LoadServerState    a first start, before its server is created
//   ServeUntilExit     a first start: serve, run the front end, save
//   SaveInOrder        the end of every first start, listening or not
//
// Missing or damaged files give defaults or empty lists, as their readers
// say; none of these functions reports them. A file that cannot be written
// at the end is reported (FrontEnd::SaveFailed); its old content stays whole.
//
// Threads: main thread only, before any session exists (ServeUntilExit
// creates and ends them). The data folder is set before the first call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/front_end.h"
#include "session/ftp_service.h"

namespace corvane::platform {
class InstanceServer;
}

namespace corvane::session {

// Creates the FTP service that reports to the given user interface.
using FtpServiceFactory = std::function<std::unique_ptr<FtpService>(UiBridge&)>;

// The anonymous account (slot 0); the settings (defaults for a missing or
// short file), with an access log whose folder does not exist replaced by
// the default log of the data folder; the data folder and the executable
// published for other programs; the languages discovered and the one the
// settings name loaded.
void LoadStartupState();

// What a first start loads before it serves: the temporary files of saves
// that an earlier run did not finish removed from the data folder (only a
// first start may do so: no other instance saves there), the access log,
// settings and block file kept to their owner, the folder-menu texts
// published, the block list, the other accounts, and the last connections
// rebuilt from the access log.
void LoadServerState();

// How a run of ServeUntilExit ended.
struct ServeResult {
    bool listened = false;  // the server started and the front end ran
    bool saved = false;     // every file was written at the end
};

// The line that tells a person a file could not be written.
std::string SaveFailureText(const std::string& fileName);

// The run of a first start, after LoadServerState. Creates the service for
// `frontEnd`; routes the requests of a second start that reach `instance`
// (may be null) to the account table and the front end; shows the start-up
// balloon once (the setting is switched off and saved at the end); sets the
// greeting; starts listening on `port` with the maximum connections of the
// settings. When it listens: ServerListening and RunUntilExit; otherwise
// ServerStartFailed. Then the requests are no longer routed and SaveInOrder
// runs; each file it could not write goes to FrontEnd::SaveFailed.
ServeResult ServeUntilExit(FrontEnd& frontEnd, const FtpServiceFactory& createService, int port,
                           platform::InstanceServer* instance);

// Destroys the service first, which ends every session, so that no session
// changes an account, the block list or the settings while they are being
// written; then saves every account in slot order, the block list and the
// settings. Returns the files that could not be written, in that order.
std::vector<std::string> SaveInOrder(std::unique_ptr<FtpService> service);

}  // namespace corvane::session
