/*
 * Tests how a second start hands requests to a first start running for the same data folder over a
 * local socket. BecomePrimaryInstance claims the name and takes a handler; SendToRunningInstance
 * delivers one request and reports whether it was answered. Requests come from a worker thread
 * while the main thread runs the Qt event loop, because the primary serves its socket from that
 * loop. An optional user id decides whose sockets and peers count, and another test checks where
 * the socket file is placed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/qt/instance_handoff.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using namespace corvane::platform;

namespace {

// The application is created once on first call. argc and argv are static because QCoreApplication
// keeps references to them for its whole life.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::string UniqueFolder() {
    // The process id in the name keeps concurrent test runs from sharing a socket name.
    return (std::filesystem::temp_directory_path() / ("corvane-instance-" + std::to_string(::getpid()))).string();
}

// Runs the event loop until `work` has run on another thread (bounded).
void RunLoopWhile(const std::function<void()>& work) {
    // The worker sets done. The timer checks it every 10 ms on the loop thread and quits the loop,
    // so exec returns soon after the work ends.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done) QCoreApplication::quit();
    });
    poll.start(10);
    // A 10 s single-shot quit ends the loop even if the worker hangs; join still waits for the
    // worker.
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });  // bound the wait
    QCoreApplication::exec();
    worker.join();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // Masks off the file type so only the permission bits are compared; lstat does not follow a
    // link.
    return st.st_mode & 0777;
}

}  // namespace

TEST(InstanceHandoff, HandOffSocketOfAnotherUserIsIgnored) {
    App();
    const std::string folder = UniqueFolder() + "-users";
    // A user id that differs from the current one.
    const uid_t stranger = CurrentUserId() + 1;

    // A first start whose peer is someone else: the request is never handled.
    {
        // This primary accepts only the stranger as peer, so the request sent by the current user
        // is neither handled nor answered.
        auto primary = BecomePrimaryInstance(folder, stranger);
        ASSERT_TRUE(primary);
        bool handled = false;
        primary->SetHandler([&](InstanceRequest) { handled = true; });
        bool answered = true;
        RunLoopWhile([&] { answered = SendToRunningInstance(folder, InstanceRequest::kReloadAnonymous); });
        EXPECT_FALSE(answered);
        EXPECT_FALSE(handled);
    }

    // A socket held by someone else (seen from a start that trusts only the
    // stranger): it gets no request, and it does not keep a first start
    // from taking the name.
    auto squatter = BecomePrimaryInstance(folder);
    ASSERT_TRUE(squatter);
    bool handled = false;
    squatter->SetHandler([&](InstanceRequest) { handled = true; });
    // Seen by a start that trusts only the stranger, the current user's socket does not count as a
    // running instance, and a request sent there goes unanswered.
    EXPECT_FALSE(RunningInstanceExists(folder, stranger));
    bool answered = true;
    RunLoopWhile([&] { answered = SendToRunningInstance(folder, InstanceRequest::kReloadAnonymous, stranger); });
    EXPECT_FALSE(answered);
    EXPECT_FALSE(handled);
    // That start still becomes primary, so another user's socket under the name cannot block the
    // server.
    EXPECT_TRUE(BecomePrimaryInstance(folder, stranger)) << "the first start serves despite the squatter";
}

TEST(InstanceHandoff, HandOffSocketLivesInAPrivateRuntimeFolder) {
    corvane::testing::ScratchFolder scratch;
    const std::string privateRuntime = scratch.File("runtime");
    const std::string openRuntime = scratch.File("open");
    ::mkdir(privateRuntime.c_str(), 0700);
    ::mkdir(openRuntime.c_str(), 0755);
    ::chmod(openRuntime.c_str(), 0755);
    // The per-user fallback folder is used whenever XDG_RUNTIME_DIR is not usable.
    const std::string fallback = "/tmp/corvane-ftpserver-" + std::to_string(CurrentUserId());

    corvane::testing::ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", privateRuntime.c_str());
    EXPECT_EQ(InstanceSocketPath("/data"), privateRuntime + "/" + InstanceNameFor("/data"));
    // A folder others can read (0755), a relative path and an unset variable are each rejected,
    // and the fallback folder must exist with mode 0700.
    for (const char* unusable : {openRuntime.c_str(), "relative/runtime", static_cast<const char*>(nullptr)}) {
        env.Set("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(InstanceSocketPath("/data"), fallback + "/" + InstanceNameFor("/data"));
        EXPECT_EQ(ModeOf(fallback), 0700u);
    }
}

TEST(InstanceHandoff, SecondStartHandsItsRequestsToTheFirst) {
    App();
    const std::string folder = UniqueFolder();
    auto primary = BecomePrimaryInstance(folder);
    ASSERT_TRUE(primary);
    // While the first primary lives, a second claim for the same folder fails.
    EXPECT_FALSE(BecomePrimaryInstance(folder)) << "a second primary for the same folder";

    std::vector<InstanceRequest> seen;
    primary->SetHandler([&](InstanceRequest r) { seen.push_back(r); });

    std::atomic<bool> done{false};
    bool reloaded = false, shown = false;
    std::thread second([&] {
        // Both requests go from one thread in order; the handler must see them in that order.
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

    // Destroying the primary frees the name: sends fail and a new start can claim it.
    primary.reset();
    EXPECT_FALSE(SendToRunningInstance(folder, InstanceRequest::kReloadAnonymous));
    EXPECT_TRUE(BecomePrimaryInstance(folder)) << "the name is free again after the first ends";
}
