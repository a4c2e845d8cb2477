#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/display.h"
#include "support/scratch_folder.h"

using corvane::platform::DisplayAvailable;
using corvane::platform::DisplayReachable;

namespace {

// Sets DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR for one test.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : names_) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(names_[i], saved_[i]->c_str(), 1);
            else
                unsetenv(names_[i]);
        }
    }

    corvane::testing::ScratchFolder folder_;

private:
    const char* names_[3] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace

// A named display that nobody serves is not reachable; one on another host
// is taken as reachable; a Wayland socket in the runtime folder is.
TEST_F(DisplayTest, ReachableOnlyWhenSomethingAnswers) {
    EXPECT_FALSE(DisplayAvailable());
    EXPECT_FALSE(DisplayReachable());

    setenv("DISPLAY", ":9731", 1);  // no X server has this number here
    EXPECT_TRUE(DisplayAvailable());
    EXPECT_FALSE(DisplayReachable());
    setenv("DISPLAY", "garbage", 1);
    EXPECT_FALSE(DisplayReachable());
    setenv("DISPLAY", "otherhost:0.0", 1);
    EXPECT_TRUE(DisplayReachable());
    unsetenv("DISPLAY");

    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    EXPECT_FALSE(DisplayReachable());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder_.File("wayland-test");
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(DisplayReachable());
    close(fd);
}
