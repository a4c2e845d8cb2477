#pragma once
// Helpers for the program tests: the Qt application object and a scratch
// data folder with the desktop's folders moved into it.

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace corvane::app::testing {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A temporary folder holding the data folder ("data"), a folder tree to
// share ("srv") and the desktop's configuration (XDG_CONFIG_HOME, where the
// autostart entry lands), removed afterwards.
class Scratch {
public:
    Scratch() {
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(root_.File("srv/Music"));
        ::setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", root_.File("share").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
    std::string Data() const { return root_.File("data"); }
    std::string DataFile(const std::string& name) const { return Data() + "/" + name; }
    std::string Srv(const std::string& rel) const { return root_.Path() + "/srv" + rel; }

private:
    corvane::testing::ScratchFolder root_{"corvane-app"};
};

}  // namespace corvane::app::testing
