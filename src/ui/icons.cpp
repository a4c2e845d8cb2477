/*
 * Supplies the program's icons. The program icon comes from the compiled-in resources. Each tray
 * menu item's icon is looked up first as a TrayIconNN file in the given folder, then in the
 * desktop theme, then as the built-in picture.
 */
#include "ui/icons.h"

#include <QString>
#include <cstdio>

#include "platform/files.h"

// Q_INIT_RESOURCE must be expanded outside any namespace, hence this file-level wrapper.
static void RegisterUiResourcesOutsideNamespace() { Q_INIT_RESOURCE(ui); }

namespace corvane::ui {

namespace {

struct ItemPicture {
    const char* themeName;  // freedesktop.org icon naming
    const char* fallback;   // the program's own picture
};

ItemPicture PictureOf(MenuItem item, bool stopped) {
    switch (item) {
        case MenuItem::kOptions: return {"preferences-system", ":/ui/icons/options.svg"};
        case MenuItem::kStatistic: return {"utilities-system-monitor", ":/ui/icons/statistic.svg"};
        case MenuItem::kStartStop:
            // The start/stop item shows start while the server is stopped and stop while it runs.
            return stopped ? ItemPicture{"media-playback-start", ":/ui/icons/start.svg"}
                           : ItemPicture{"media-playback-stop", ":/ui/icons/stop.svg"};
        case MenuItem::kAbout: return {"help-about", ":/ui/icons/about.svg"};
        case MenuItem::kHelp: return {"help-contents", ":/ui/icons/help.svg"};
        case MenuItem::kHomePage: return {"go-home", ":/ui/icons/home.svg"};
        case MenuItem::kSubscribeToNews: return {"mail-message-new", ":/ui/icons/news.svg"};
        case MenuItem::kSendComments: return {"mail-send", ":/ui/icons/comments.svg"};
        case MenuItem::kExit: return {"application-exit", ":/ui/icons/exit.svg"};
    }
    // Reached only for a value outside the enum; the empty theme name leaves the fallback picture.
    return {"", ":/ui/icons/options.svg"};
}

}  // namespace

void RegisterUiResources() { RegisterUiResourcesOutsideNamespace(); }

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/ui/icons/program.svg")); }

std::string MenuIconFile(MenuItem item, const std::string& iconFolder) {
    char name[32];
    // Two digits from the item's enum value: item 3 gives "TrayIcon03".
    std::snprintf(name, sizeof name, "TrayIcon%02d", static_cast<int>(item));
    // The first existing extension wins in the order .ico, .png, .svg; an empty string when none
    // exists.
    for (const char* extension : {".ico", ".png", ".svg"}) {
        const std::string file = iconFolder + "/" + name + extension;
        if (platform::FileExists(file)) return file;
    }
    return {};
}

QIcon MenuIcon(MenuItem item, const std::string& iconFolder, bool stopped) {
    const std::string file = MenuIconFile(item, iconFolder);
    if (!file.empty()) {
        QIcon icon(QString::fromStdString(file));
        // A file that yields a null icon falls through to the theme and built-in picture.
        if (!icon.isNull()) return icon;
    }
    const ItemPicture picture = PictureOf(item, stopped);
    return QIcon::fromTheme(QString::fromLatin1(picture.themeName), QIcon(QString::fromLatin1(picture.fallback)));
}

}  // namespace corvane::ui
