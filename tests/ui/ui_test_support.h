#pragma once
// A scratch world for the desktop tests: a data folder with the shipped
// language files, a private autostart folder and runtime folder, English
// texts and the default settings. Screenshots go to $CORVANE_SCREENSHOTS.

#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/current_settings.h"
#include "config/language.h"
#include "config/network.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "support/scratch_folder.h"
#include "ui/icons.h"

namespace corvane::testing {

class DesktopWorld {
public:
    DesktopWorld() {
        namespace fs = std::filesystem;
        fs::create_directories(folder_.File("data/lang"));
        for (const char* name : {"english.lng", "russian.lng"}) {
            fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/lang/" + name, folder_.File("data/lang/") + name);
        }
        fs::create_directories(folder_.File("runtime"));
        fs::permissions(folder_.File("runtime"), fs::perms::owner_all);
        setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.File("runtime").c_str(), 1);
        platform::SetDataFolder(folder_.File("data"));
        Reset();
    }

    // Default settings, English texts, no settings file, no autostart entry.
    void Reset() {
        std::filesystem::remove(config::SettingsFilePath());
        config::SetCurrentSettings(config::DefaultSettingsRecord());
        std::filesystem::remove(config::NetworkFilePath());
        config::SetNetworkOverrides({});
        config::LoadNetwork(config::NetworkFilePath());
        config::DiscoverLanguages(config::kDefaultLanguageName);
        ui::RegisterUiResources();
    }

    std::string DataFile(const std::string& name) const { return folder_.File("data/" + name); }
    std::string AutostartEntry() const { return folder_.File("config/autostart/corvane-ftpserver.desktop"); }

    // The index of a language in the list, -1 when absent.
    static int LanguageIndex(const std::string& name) {
        const auto& entries = config::Languages().entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }

    // Saves a picture of `widget` as <name>.png under $CORVANE_SCREENSHOTS.
    static void Screenshot(QWidget& widget, const QString& name) {
        const char* folder = std::getenv("CORVANE_SCREENSHOTS");
        if (!folder || !*folder) return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private:
    ScratchFolder folder_{"corvane-ui"};
};

}  // namespace corvane::testing
