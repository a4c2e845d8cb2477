#pragma once
// LoginGuard: the server's memory of failed logins per client address, for
// slowing down and banning password guessing.
//
// Every failed password of an address counts for a minute. Each failure is
// answered after a delay that grows with the address's recent failures
// (capped); reaching the configured number bans the address for the
// configured time, after which the ban ends by itself.
//
// Threads: any; one internal lock, held only for the table's own work (the
// delay is waited by the caller, on its own session thread, so it never
// holds up other sessions).

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace corvane::ftp {

class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;

    struct Failure {
        std::chrono::milliseconds delay{0};  // to wait before answering 530
        bool banned = false;                 // this failure started a ban
    };

    // `banAfter` failures within a minute ban for `banTime`; 0 = never.
    // Failures and bans already counted stay.
    void Configure(int banAfter, std::chrono::seconds banTime);

    // Counts one failed login of `address`.
    Failure Failed(const std::string& address, Clock::time_point now);
    // True while `address` is banned.
    bool IsBanned(const std::string& address, Clock::time_point now) const;
    // Ends the ban and forgets the failures of `address`.
    void Lift(const std::string& address);
    // The number of addresses remembered (bounded by pruning).
    std::size_t Size() const;

    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::milliseconds kMaxDelay{3000};

private:
    struct Record {
        int failures = 0;
        Clock::time_point firstFailure;
        Clock::time_point bannedUntil;
    };
    void Prune(Clock::time_point now);

    mutable std::mutex lock_;
    int banAfter_ = 0;
    std::chrono::seconds banTime_{0};
    std::unordered_map<std::string, Record> records_;
};

}  // namespace corvane::ftp
