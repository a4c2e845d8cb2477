#include "current_settings.h"

#include <mutex>

namespace corvane::config {

namespace {

// Guards the record returned by Record().
std::mutex gSettingsLock;

// Built on first use, not during static initialisation, because the defaults
// read the data folder. Until the program sets the record it holds the
// defaults (without the autostart side effect).
Settings& Record() {
    static Settings settings = DefaultSettingsRecord();
    return settings;
}

}  // namespace

Settings CurrentSettings() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return Record();
}

void SetCurrentSettings(const Settings& settings) {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    Record() = settings;
}

void UpdateCurrentSettings(const std::function<void(Settings&)>& change) {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    change(Record());
}

}  // namespace corvane::config
