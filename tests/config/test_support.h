#pragma once
// Helpers shared by the config tests: environment variables set for one
// test, and the shared scratch folder and file bytes.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::config::testing {

using corvane::testing::ReadFile;
using corvane::testing::WriteFile;

// Sets (or, with nullptr, unsets) variables and puts them back afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1); else unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved { std::string name; std::string value; bool had; };
    std::vector<Saved> saved_;
};

}  // namespace corvane::config::testing
