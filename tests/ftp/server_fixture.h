#pragma once
// A server on 127.0.0.1 (a port chosen by the system) answering from a
// MemoryApp, for the session-level tests.

#include "ftp/ftp_server.h"
#include "memory_app.h"
#include "test_client.h"

#include <gtest/gtest.h>
#include <memory>

namespace corvane::ftp::testing {

class FtpServerTest : public ::testing::Test {
protected:
    FtpServerTest() : server(std::make_unique<TIdFTPServer>()), app(std::make_unique<MemoryApp>(*server)) {
        server->Bindings.Add("127.0.0.1", 0);
        server->SetEmulateSystem(TIdFTPSystems::ftpsUNIX);
        server->Greeting.SetReply(220, "Test server ready");
        server->TerminateWaitTime = 3000;
        app->AddFolder("/pub");
    }
    // Sessions may still call the app while the server stops: stop it first.
    ~FtpServerTest() override { server.reset(); }

    void Start() {
        server->SetActive(true);
        port = server->Bindings[0].Port;
    }
    // A connected client that has read the greeting.
    std::unique_ptr<TestClient> NewClient(bool login = true) {
        auto client = std::make_unique<TestClient>(port);
        EXPECT_EQ(client->ReadReply(), "220 Test server ready");
        if (login) client->Login();
        return client;
    }

    std::unique_ptr<TIdFTPServer> server;
    std::unique_ptr<MemoryApp> app;
    std::uint16_t port = 0;
};

}  // namespace corvane::ftp::testing
