#pragma once
// One running instance per data folder. The first start owns a local socket
// whose name is derived from the data folder; a second start connects to it,
// hands over its requests and ends.
//
// Main thread only. The primary side needs a running Qt event loop
// (QCoreApplication or QApplication) to receive requests.

#include <functional>
#include <memory>
#include <string>

namespace corvane::platform {

// What a second start asks of the running instance.
enum class InstanceRequest {
    kReloadAnonymous,  // reload the anonymous account from its file
    kShowOptions,      // show the options window on its Shares page
};

// The socket name used for a data folder (stable across runs).
std::string InstanceNameFor(const std::string& dataFolder);

class InstanceServer {
public:
    virtual ~InstanceServer() = default;
    // Called on the main thread for every request; the sender waits until it
    // returns.
    virtual void SetHandler(std::function<void(InstanceRequest)> handler) = 0;
};

// Becomes the primary instance for `dataFolder`: returns the server, or null
// when another live instance already owns the name. A name left behind by a
// crashed instance is taken over.
std::unique_ptr<InstanceServer> BecomePrimaryInstance(const std::string& dataFolder);

// True when a live instance owns the data folder's name.
bool RunningInstanceExists(const std::string& dataFolder);

// Sends one request to the running instance and waits until it has been
// handled. False when no instance answered (gone, or the wait ran out).
bool SendToRunningInstance(const std::string& dataFolder, InstanceRequest request);

}  // namespace corvane::platform
