#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/qt/instance_handoff.h"

using namespace corvane::platform;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::string UniqueFolder() {
    return (std::filesystem::temp_directory_path() / ("corvane-instance-" + std::to_string(::getpid()))).string();
}

}  // namespace

TEST(InstanceHandoff, SecondStartHandsItsRequestsToTheFirst) {
    App();
    const std::string folder = UniqueFolder();
    auto primary = BecomePrimaryInstance(folder);
    ASSERT_TRUE(primary);
    EXPECT_FALSE(BecomePrimaryInstance(folder)) << "a second primary for the same folder";

    std::vector<InstanceRequest> seen;
    primary->SetHandler([&](InstanceRequest r) { seen.push_back(r); });

    std::atomic<bool> done{false};
    bool reloaded = false, shown = false;
    std::thread second([&] {
        reloaded = SendToRunningInstance(folder, InstanceRequest::kReloadAnonymous);
        shown = SendToRunningInstance(folder, InstanceRequest::kShowOptions);
        done = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done) QCoreApplication::quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });  // bound the wait
    QCoreApplication::exec();
    second.join();

    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(shown);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], InstanceRequest::kReloadAnonymous);
    EXPECT_EQ(seen[1], InstanceRequest::kShowOptions);

    primary.reset();
    EXPECT_FALSE(SendToRunningInstance(folder, InstanceRequest::kReloadAnonymous));
    EXPECT_TRUE(BecomePrimaryInstance(folder)) << "the name is free again after the first ends";
}
