#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test is done.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "corvane-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace corvane::testing
