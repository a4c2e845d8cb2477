/*
 * Tests advisory file locks on a temporary file that the fixture makes with mkstemp and removes
 * afterwards. Each test opens the file several times, so each descriptor behaves as a separate
 * holder. One test checks that shared locks coexist but exclude an exclusive lock, and that both
 * UnlockFile and close release a lock; the other checks that AppendLock blocks on its thread until
 * an exclusive holder unlocks.
 */
#include "platform/file_lock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace corvane::platform {
namespace {

class LockFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = "/tmp/corvane-lock-XXXXXX";
        // mkstemp replaces the trailing XXXXXX in place, so it writes into the string's own buffer
        // and path_ ends up holding the real name.
        const int fd = mkstemp(path_.data());
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override { unlink(path_.c_str()); }
    // Each open gives its own open file description, as two sessions would have.
    int Open() const { return open(path_.c_str(), O_RDWR | O_CLOEXEC); }

    std::string path_;
};

TEST_F(LockFile, SharedLocksCoexistAndExcludeTheExclusiveOne) {
    const int a = Open(), b = Open(), c = Open();
    EXPECT_TRUE(TryLockFile(a, FileLockMode::kShared));
    EXPECT_TRUE(TryLockFile(b, FileLockMode::kShared));
    EXPECT_FALSE(TryLockFile(c, FileLockMode::kExclusive));
    UnlockFile(a);
    close(b);  // closing releases as well
    EXPECT_TRUE(TryLockFile(c, FileLockMode::kExclusive));
    // a has unlocked, but c now holds the exclusive lock, so even a shared lock on a fails.
    EXPECT_FALSE(TryLockFile(a, FileLockMode::kShared));
    close(a);
    close(c);
}

TEST_F(LockFile, AppendLockWaitsForAnExclusiveHolder) {
    const int holder = Open(), appender = Open();
    ASSERT_TRUE(TryLockFile(holder, FileLockMode::kExclusive));
    std::atomic<bool> appended{false};
    std::thread t([&] {
        AppendLock lock(appender);
        EXPECT_TRUE(lock.HasFileLock());
        appended = true;
    });
    // The 50 ms pause gives the thread time to reach AppendLock; appended still being false shows
    // that it is waiting, not failing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(appended.load());
    UnlockFile(holder);
    t.join();
    EXPECT_TRUE(appended.load());
    // Released again: a non-blocking exclusive lock now succeeds.
    EXPECT_TRUE(TryLockFile(holder, FileLockMode::kExclusive));
    close(holder);
    close(appender);
}

}  // namespace
}  // namespace corvane::platform
