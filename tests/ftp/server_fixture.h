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
    FtpServerTest() : app(std::make_unique<MemoryApp>()), server(std::make_unique<Server>(*app)) {
        config.bindings = {*Endpoint::Parse("127.0.0.1")};
        config.Emulate(System::kUnix);
        config.stopWait = std::chrono::milliseconds(3000);
        app->AddFolder("/pub");
    }
    // Sessions may still call the app while the server stops: stop it first.
    ~FtpServerTest() override { server.reset(); }

    void Start() {
        server->Start(config);
        port = server->Listening().at(0).Port();
    }
    // A connected client that has read the greeting.
    std::unique_ptr<TestClient> NewClient(bool login = true) {
        auto client = std::make_unique<TestClient>(port);
        EXPECT_EQ(client->ReadReply(), "220 Test server ready");
        if (login) client->Login();
        return client;
    }

    std::unique_ptr<MemoryApp> app;
    std::unique_ptr<Server> server;
    Config config;
    std::uint16_t port = 0;
};

}  // namespace corvane::ftp::testing
