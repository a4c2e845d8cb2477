/*
 * Prints balloons as single flushed lines under one mutex and ignores redraw requests.
 */
#include "app/headless_ui.h"

namespace corvane::app {

void HeadlessUi::ShowBalloon(int, const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    PrintLine(line);
}

void HeadlessUi::PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

}  // namespace corvane::app
