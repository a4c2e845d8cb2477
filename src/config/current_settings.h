#pragma once
// The process-wide settings record.
//
// Threads: the main thread writes the record (start-up, OK of the options
// window, the start-up balloon, the share address dialog); the session
// threads read switches and texts from it at every FTP event. One mutex
// guards the record; readers take a snapshot copy under it and never hold
// the lock while they work, so a reader always sees a whole record, never
// half of an update. A change is seen by the next snapshot taken.

#include <functional>

#include "config/settings.h"

namespace corvane::config {

// A copy of the current record. Any thread.
Settings CurrentSettings();

// Replaces the current record. Main thread.
void SetCurrentSettings(const Settings& settings);

// Changes the current record in place under the lock, for a read-modify-write
// that must not lose a concurrent change. `change` must not call back into
// this header. Main thread.
void UpdateCurrentSettings(const std::function<void(Settings&)>& change);

}  // namespace corvane::config
