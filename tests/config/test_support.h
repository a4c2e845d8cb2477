#pragma once
// Helpers shared by the config tests: a temporary folder and environment
// variables set for one test.

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"

namespace corvane::config::testing {

class TempDir : public corvane::testing::ScratchFolder {
public:
    const std::string& path() const { return Path(); }
    std::string operator/(const std::string& name) const { return File(name); }
};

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

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace corvane::config::testing
