#pragma once
// What the FTP service asks of the windows, taken by a program without
// windows: balloons become lines on standard output, redraws are dropped.
//
// Threads: every member may be called from any thread; one mutex keeps the
// lines of concurrent callers whole and in one piece.

#include <mutex>
#include <ostream>
#include <string>

#include "session/ftp_service.h"

namespace corvane::app {

class HeadlessUi final : public session::UiBridge {
public:
    explicit HeadlessUi(std::ostream& out) : out_(out) {}

    void RequestConnectionPagesRefresh() override {}
    void ScheduleConnectionPagesRefresh() override {}
    void RequestBlockPageRefresh() override {}
    // The balloon's text as one line (line breaks become spaces), flushed.
    void ShowBalloon(int timeoutMs, const std::string& text) override;

    // Writes `line` and a line break, flushed, under the same mutex.
    void PrintLine(const std::string& line);

private:
    std::mutex mutex_;  // guards out_
    std::ostream& out_;
};

}  // namespace corvane::app
