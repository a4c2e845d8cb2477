#pragma once
// A server on 127.0.0.1 (a port chosen by the system) answering from a
// MemoryApp, for the session-level tests.

#include <gtest/gtest.h>

#include <memory>

#include "ftp/server.h"
#include "memory_app.h"
#include "support/ftp_test_client.h"

namespace corvane::ftp::testing {

using corvane::testing::CloseFd;
using corvane::testing::ConnectLoopback;
using corvane::testing::ReadUntilClosed;
using corvane::testing::SendAll;
using corvane::testing::TestClient;
using corvane::testing::TestListener;

class FtpServerTest : public ::testing::Test {
protected:
    FtpServerTest() : app_(std::make_unique<MemoryApp>()), server_(std::make_unique<Server>(*app_)) {
        config_.bindings = {*Endpoint::Parse("127.0.0.1")};
        config_.Emulate(System::kUnix);
        config_.stopWait = std::chrono::milliseconds(3000);
        app_->AddFolder("/pub");
    }
    // Sessions may still call the app while the server stops: stop it first.
    ~FtpServerTest() override { server_.reset(); }

    void Start() {
        server_->Start(config_);
        port_ = server_->Listening().at(0).Port();
    }
    // A connected client that has read the greeting.
    std::unique_ptr<TestClient> NewClient(bool login = true) {
        auto client = std::make_unique<TestClient>(port_);
        EXPECT_EQ(client->ReadReply(), "220 Test server ready");
        if (login) client->Login();
        return client;
    }

    std::unique_ptr<MemoryApp> app_;
    std::unique_ptr<Server> server_;
    Config config_;
    std::uint16_t port_ = 0;
};

}  // namespace corvane::ftp::testing
