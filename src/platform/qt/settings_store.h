#pragma once
// The system-scope store for the values the program publishes for other
// programs (its path, its name, the folder-menu texts).
//
// Main thread only.

#include <string>

namespace corvane::platform {

// Writes one text value under the program's system-scope key. When the store
// cannot be written nothing is written and nothing is reported.
void PublishValue(const std::string& name, const std::string& value);

// Reads a published value back; empty when absent.
std::string PublishedValue(const std::string& name);

}  // namespace corvane::platform
