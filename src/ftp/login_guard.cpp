/*
 * Keeps one record per client address under one lock. Failed opens or restarts a one-minute
 * window, counts the failure, derives the delay and may start a ban; IsBanned only reads when the
 * ban ends. Stale records stay until the table passes its bound, and then the next Failed prunes
 * them first.
 */
#include "ftp/login_guard.h"

#include <algorithm>

namespace corvane::ftp {

namespace {
// Past this many addresses the table drops those whose failures and bans
// have run out, so a flood of addresses cannot grow it without end.
constexpr std::size_t kPruneAbove = 4096;
// The 4th failure waits 1000 ms; from the 12th on, the 3000 ms cap holds.
constexpr std::chrono::milliseconds kDelayStep{250};
}  // namespace

void LoginGuard::Configure(int banAfter, std::chrono::seconds banTime) {
    std::lock_guard hold(lock_);
    banAfter_ = banAfter;
    banTime_ = banTime;
}

LoginGuard::Failure LoginGuard::Failed(const std::string& address, Clock::time_point now) {
    std::lock_guard hold(lock_);
    if (records_.size() > kPruneAbove) Prune(now);
    Record& record = records_[address];
    if (record.failures == 0 || now - record.firstFailure > kWindow) {
        record.failures = 0;
        record.firstFailure = now;
    }
    ++record.failures;
    Failure failure;
    failure.delay = std::min(kMaxDelay, kDelayStep * record.failures);
    // Failures during a ban start no second ban, and zeroing the count makes the next failure open
    // a new window.
    if (banAfter_ > 0 && record.failures >= banAfter_ && record.bannedUntil <= now) {
        record.bannedUntil = now + banTime_;
        record.failures = 0;
        failure.banned = true;
    }
    return failure;
}

bool LoginGuard::IsBanned(const std::string& address, Clock::time_point now) const {
    std::lock_guard hold(lock_);
    const auto found = records_.find(address);
    return found != records_.end() && found->second.bannedUntil > now;
}

void LoginGuard::Lift(const std::string& address) {
    std::lock_guard hold(lock_);
    records_.erase(address);
}

std::size_t LoginGuard::Size() const {
    std::lock_guard hold(lock_);
    return records_.size();
}

void LoginGuard::Prune(Clock::time_point now) {
    std::erase_if(records_, [&](const auto& entry) {
        const Record& record = entry.second;
        return record.bannedUntil <= now && now - record.firstFailure > kWindow;
    });
}

}  // namespace corvane::ftp
