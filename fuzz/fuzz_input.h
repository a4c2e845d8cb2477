#pragma once
// Helpers shared by the fuzz targets.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace corvane::fuzzing {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A file of this process that holds one input at a time, for readers that
// take a file name; removed when the process ends.
class InputFile {
public:
    explicit InputFile(const char* suffix)
        : path_("/tmp/corvane-fuzz-" + std::to_string(::getpid()) + suffix) {}
    ~InputFile() { ::unlink(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Replaces the file's content with `bytes`; returns its path.
    const std::string& Holding(std::string_view bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path_;
    }

private:
    std::string path_;
};

}  // namespace corvane::fuzzing
