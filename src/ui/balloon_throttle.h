#pragma once
// Keeps balloons from flooding the desktop: at most one balloon per interval
// (one second). A balloon asked for while the interval of the last one still
// runs is held back; a later one replaces it, and the one finally shown says
// how many were folded into it.
//
// Plain logic without Qt objects, so that a test can drive it with a clock of
// its own. Threads: one thread only (the GUI thread).

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

struct Balloon {
    int timeoutMs = 0;
    std::string text;
    int folded = 0;  // balloons asked for in the same interval and replaced by this one
};

// The text to show: the balloon's text, and " (+N)" when N balloons were
// folded into it.
std::string ShownText(const Balloon& balloon);

class BalloonThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    explicit BalloonThrottle(Clock clock, std::chrono::milliseconds interval = std::chrono::seconds(1));

    // A new balloon. Returns it when it may be shown at once; otherwise it is
    // held (replacing a held one) and nothing is returned.
    std::optional<Balloon> Submit(int timeoutMs, std::string text);

    // The moment the held balloon may be shown; nothing when none is held.
    std::optional<TimePoint> HeldUntil() const;

    // The held balloon once its moment has come (it then counts as shown);
    // nothing while it must still wait or when none is held.
    std::optional<Balloon> TakeDue();

private:
    Clock clock_;
    std::chrono::milliseconds interval_;
    std::optional<TimePoint> lastShown_;
    std::optional<Balloon> held_;
};

}  // namespace corvane::ui
