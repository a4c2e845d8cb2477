/*
 * Checks what the headless front end writes. Every balloon becomes one line on the output stream,
 * and a failed save goes to the error stream with the program name in front. Control characters
 * are written as \xNN escapes, and each "\r\n" inside a message becomes two spaces.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_front_end.h"

// Four threads each show 200 balloons. Every line must have the length of "user N  retrieved
// a.txt", where "\r\n" has become two spaces. A line with any other length would show output from
// two threads mixed together. The count of lines must be exactly 800.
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

// ESC and BEL are written as \x1b and \x07, so the raw bytes never reach the terminal. The "\r\n"
// still becomes two spaces.
TEST(HeadlessFrontEnd, ControlCharactersInNamesAreEscaped) {
    std::ostringstream out, err;
    corvane::app::HeadlessFrontEnd ui(out, err);
    ui.ShowBalloon(3000, "bob stored /up/\x1b]2;owned\x07\x1b[2J.txt\r\nok");
    ui.SaveFailed("Could not save /data/\x1b[31mx.cfg");
    EXPECT_EQ(out.str(), "bob stored /up/\\x1b]2;owned\\x07\\x1b[2J.txt  ok\n");
    EXPECT_EQ(err.str(), "corvane-ftpserver: Could not save /data/\\x1b[31mx.cfg\n");
}
