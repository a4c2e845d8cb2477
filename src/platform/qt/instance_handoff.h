#pragma once
// One running instance per data folder. The first start owns a local socket
// whose name is derived from the data folder, made in this user's private
// runtime folder (platform::PrivateRuntimeFolder); a second start connects to
// it, hands over its requests and ends. Both sides check the user id of the
// process at the other end (SO_PEERCRED) and ignore any other user's, so a
// socket planted by someone else neither receives requests nor stops a first
// start from serving.
//
// Main thread only. The primary side needs a running Qt event loop
// (QCoreApplication or QApplication) to receive requests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/local_peer.h"

namespace corvane::platform {

// What a second start asks of the running instance.
enum class InstanceRequest {
    kReloadAnonymous,  // reload the anonymous account from its file
    kShowOptions,      // show the options window on its Shares page
};

// The socket name used for a data folder (stable across runs).
std::string InstanceNameFor(const std::string& dataFolder);

// The full path of the data folder's socket, or nothing when this user has no
// private runtime folder (then no handoff is possible).
std::optional<std::string> InstanceSocketPath(const std::string& dataFolder);

class InstanceServer {
public:
    virtual ~InstanceServer() = default;
    // Called on the main thread for every request; the sender waits until it
    // returns.
    virtual void SetHandler(std::function<void(InstanceRequest)> handler) = 0;
};

// `trustedUser` in the calls below is the user whose processes may be talked
// to; it is this process's own everywhere but in tests, which play another
// user by trusting a different id.

// Becomes the primary instance for `dataFolder`: returns the server, or null
// when a live instance of `trustedUser` already owns the name (or there is no
// runtime folder). A name left behind by a crashed instance, or held by a
// process of another user, is taken over. Connections from processes of
// other users are closed unanswered.
std::unique_ptr<InstanceServer> BecomePrimaryInstance(const std::string& dataFolder,
                                                      uid_t trustedUser = CurrentUserId());

// True when a live instance of `trustedUser` owns the data folder's name.
bool RunningInstanceExists(const std::string& dataFolder, uid_t trustedUser = CurrentUserId());

// Sends one request to the running instance and waits until it has been
// handled. False when no instance of `trustedUser` answered (gone, another
// user's process, or the wait ran out).
bool SendToRunningInstance(const std::string& dataFolder, InstanceRequest request, uid_t trustedUser = CurrentUserId());

}  // namespace corvane::platform
