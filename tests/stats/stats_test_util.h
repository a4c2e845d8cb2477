#pragma once
// Helpers of the statistics tests: a scratch folder, records with a given
// time, and a fixed clock.

#include <string>
#include <utility>

#include "platform/local_time.h"
#include "records/access_log.h"

#include "support/fixed_clock.h"
#include "support/scratch_folder.h"
#include "support/system_time.h"

namespace corvane::stats::testing {

using ScratchFolder = corvane::testing::ScratchFolder;

inline platform::SystemTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return corvane::testing::MakeTime(year, month, day, hour, minute, second);
}

inline records::AccessRecord Rec(const platform::SystemTime& time, std::int32_t kind, std::string host,
                                 std::string user, std::string path, std::string detail = "") {
    return {time, kind, std::move(host), std::move(user), std::move(path), std::move(detail)};
}

// The shared fixed clock, installed while the object lives.
class FixedClock final : public corvane::testing::FixedClock {
public:
    explicit FixedClock(platform::SystemTime now) : corvane::testing::FixedClock(now) {
        platform::SetClockForTesting(this);
    }
    ~FixedClock() override { platform::SetClockForTesting(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace corvane::stats::testing
