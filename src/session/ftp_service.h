#pragma once
// The FTP service as the program's start-up, shutdown and windows see it:
// the engine wired to the accounts, settings, block list, last connections
// and access log. Created once by the application and destroyed at shutdown
// (which ends every session before any file is saved).
//
// Threads: every member of FtpService is called on the main thread. The
// UiBridge is called from session threads and must hand its work over to
// the main thread itself.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::session {

// What the session side asks of the windows, or of the headless runner.
// Every member may be called from any thread, several at once.
class UiBridge {
public:
    virtual ~UiBridge() = default;
    // The connection pages should be redrawn now (a login, a folder change,
    // a transfer).
    virtual void RequestConnectionPagesRefresh() = 0;
    // A session ended: redraw the connection pages about a second later, so
    // several ends close together lead to one redraw.
    virtual void ScheduleConnectionPagesRefresh() = 0;
    // A block rule refused a login and got a new time stamp.
    virtual void RequestBlockPageRefresh() = 0;
    // A tray balloon (headless: one line on standard output).
    virtual void ShowBalloon(int timeoutMs, const std::string& text) = 0;
};

// The server could not start; what() holds the port and the system's reason.
class FtpStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the active-connections page: a client address with its last
// folder and its number of live sessions.
struct ActiveConnectionRow {
    std::string host;
    std::string folder;
    int count = 0;
};

class FtpService {
public:
    virtual ~FtpService() = default;

    // Starts the server on `port` (0 lets the system choose) of each
    // address of the network settings in force (config::CurrentNetwork();
    // none: every IPv4 and IPv6 address, IPv6 left out where the machine
    // has none), with their passive ports and address. Above 0,
    // `maxConnections` bounds the connections and sets the listen queue
    // length; 0 means no bound.
    // Throws FtpStartError when the server cannot listen.
    virtual void Start(int port, int maxConnections) = 0;
    // Moves a running server to `port`, `maxConnections` and the network
    // and protection settings now in force, without ending a session: it
    // listens on the new addresses first and only then stops listening on
    // the old ones. Sessions already connected go on with the values they
    // started with; the limit counts them for new clients. When it cannot
    // listen there it keeps serving as before and throws FtpStartError
    // with the port and the system's reason. A stopped server is started.
    virtual void Reconfigure(int port, int maxConnections) = 0;
    // Stops the server; every session ends.
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    // The port actually listened on (useful after Start(0, ...)); 0 when
    // not active.
    virtual int ListeningPort() const = 0;

    // The one line of the greeting for new connections (code 220).
    virtual void SetGreeting(const std::string& line) = 0;

    // The active-connections page: one row per client address that has an
    // entry in the last connections, sorted by host (sortByFolder false) or
    // folder, ascending or descending.
    virtual std::vector<ActiveConnectionRow> ActiveConnections(bool sortByFolder, bool descending) const = 0;

    // Ends every session of the client address (compared without case),
    // telling each "501 Terminate by server".
    virtual void Kick(const std::string& host) = 0;
    // Ends the automatic ban of the address `host` (as the client list
    // shows it) before its time: the engine admits it again and its
    // block-list entry goes. Rules the owner made are left alone.
    virtual void LiftBan(const std::string& host) { (void)host; }
};

std::unique_ptr<FtpService> CreateFtpService(UiBridge& ui);

}  // namespace corvane::session
