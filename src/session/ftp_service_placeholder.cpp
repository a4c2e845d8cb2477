// Stands in for the FTP service until the engine is wired to the accounts, so
// that the program links and its start-up and shutdown can run: the server
// refuses to start, which the program reports as a failed start.

#include "session/ftp_service.h"

namespace corvane::session {

namespace {

class PlaceholderService final : public FtpService {
public:
    void Start(int, int) override { throw FtpStartError("the FTP service is not built yet"); }
    void Stop() override {}
    bool Active() const override { return false; }
    int ListeningPort() const override { return 0; }
    void SetGreeting(const std::string&) override {}
    std::vector<ActiveConnectionRow> ActiveConnections(bool, bool) const override { return {}; }
    void Kick(const std::string&) override {}
};

}  // namespace

std::unique_ptr<FtpService> CreateFtpService(UiBridge&) { return std::make_unique<PlaceholderService>(); }

}  // namespace corvane::session
