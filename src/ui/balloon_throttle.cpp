/*
 * Throttles balloons against an injected clock. Submit either shows a balloon or holds it, and the
 * caller polls HeldUntil and TakeDue to release the held one once the interval has passed.
 */
#include "ui/balloon_throttle.h"

#include <utility>

namespace corvane::ui {

std::string ShownText(const Balloon& balloon) {
    if (balloon.folded == 0) return balloon.text;
    return balloon.text + " (+" + std::to_string(balloon.folded) + ")";
}

BalloonThrottle::BalloonThrottle(Clock clock, std::chrono::milliseconds interval)
    : clock_(std::move(clock)), interval_(interval) {}

std::optional<Balloon> BalloonThrottle::Submit(int timeoutMs, std::string text) {
    const TimePoint now = clock_();
    // While a balloon is held, every new one is held too. held_ is only set once lastShown_ has
    // been set, so the dereferences below are always valid.
    if (!held_ && (!lastShown_ || now - *lastShown_ >= interval_)) {
        lastShown_ = now;
        return Balloon{timeoutMs, std::move(text), 0};
    }
    // Example: a balloon is shown at 0 ms. Submits at 200 and 400 ms hold folded 0, then folded 1.
    // TakeDue at 1000 ms returns the second one with " (+1)".
    const int folded = held_ ? held_->folded + 1 : 0;
    held_ = Balloon{timeoutMs, std::move(text), folded};
    return std::nullopt;
}

std::optional<BalloonThrottle::TimePoint> BalloonThrottle::HeldUntil() const {
    if (!held_) return std::nullopt;
    return *lastShown_ + interval_;
}

std::optional<Balloon> BalloonThrottle::TakeDue() {
    if (!held_) return std::nullopt;
    const TimePoint now = clock_();
    if (now < *lastShown_ + interval_) return std::nullopt;
    lastShown_ = now;
    std::optional<Balloon> due = std::move(held_);
    held_.reset();
    return due;
}

}  // namespace corvane::ui
