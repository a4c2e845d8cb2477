#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_front_end.h"

TEST(HeadlessFrontEnd, EveryBalloonIsOneWholeLineEvenFromManyThreads) {
    std::ostringstream out, err;
    corvane::app::HeadlessFrontEnd ui(out, err);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ui, t] {
            for (int i = 0; i < 200; ++i) ui.ShowBalloon(3000, "user " + std::to_string(t) + "\r\nretrieved a.txt");
        });
    }
    for (auto& th : threads) th.join();

    std::istringstream lines(out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.size(), std::string("user 0  retrieved a.txt").size()) << line;
        ASSERT_EQ(line.rfind("user ", 0), 0u) << line;
    }
    EXPECT_EQ(count, 800);
}
