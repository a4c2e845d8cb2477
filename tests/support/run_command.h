#pragma once
// Runs a shell command for a test, bounded in time, and returns what it
// printed on standard output.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace corvane::testing {

struct CommandResult {
    std::string output;
    int exitCode = -1;  // -1 when the command could not run or was killed
};

// Runs `command` through the shell under `timeout` (whole seconds), with
// standard error dropped unless the command redirects it itself.
inline CommandResult RunCommand(const std::string& command, int timeoutSeconds = 40) {
    CommandResult result;
    const std::string line = "timeout " + std::to_string(timeoutSeconds) + " " + command + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 65536> chunk;
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace corvane::testing
