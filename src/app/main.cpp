#include <cstdio>
#include <string>

#include "app/version.h"
#include "platform/data_folder.h"

int main(int argc, char** argv) {
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::printf("%s\n", corvane::app::VersionText());
            return 0;
        }
        if (arg == "--data-dir" && i + 1 < argc) dataDir = argv[++i];
    }
    std::printf("%s\ndata folder: %s\n", corvane::app::VersionText(),
                corvane::platform::ChooseDataFolder(dataDir).c_str());
    return 0;
}
