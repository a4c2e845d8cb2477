#pragma once
// A clock that always tells the time it was given, for logic that depends on
// the time of day. Install it with platform::SetClockForTesting and restore
// the system clock (nullptr) when the test is done.

#include "platform/local_time.h"

namespace corvane::testing {

class FixedClock : public platform::Clock {
public:
    explicit FixedClock(platform::SystemTime time = {}) : time_(time) {}
    platform::SystemTime Now() const override { return time_; }
    void Set(platform::SystemTime time) { time_ = time; }

private:
    platform::SystemTime time_;
};

}  // namespace corvane::testing
