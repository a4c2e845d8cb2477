#pragma once
// The program's icon and the tray menu's pictures.
//
// Main thread only (QIcon needs the GUI application).

#include <QIcon>
#include <string>

namespace corvane::ui {

// The tray menu's items that carry a picture, numbered in menu order; the
// number also names the user's own icon file for the item.
enum class MenuItem {
    kOptions = 0,
    kStatistic = 1,
    kStartStop = 2,
    kAbout = 3,
    kHelp = 4,
    kHomePage = 5,
    kSubscribeToNews = 6,
    kSendComments = 7,
    kExit = 8,
};

// Makes the pictures built into the ui library available; call once after
// the application object exists (the library is static, so its resources
// are not registered by themselves).
void RegisterUiResources();

// The program's own icon (an SVG drawn for it).
QIcon ProgramIcon();

// The picture of a menu item: the user's file "TrayIconNN.ico" (or ".png",
// ".svg") in `iconFolder` when one exists (NN: the item's number, two
// digits); else the desktop theme's icon for the item; else the program's
// own small picture. `stopped` picks the start picture for kStartStop.
QIcon MenuIcon(MenuItem item, const std::string& iconFolder, bool stopped = true);

// The user's icon file for an item, or empty when there is none.
std::string MenuIconFile(MenuItem item, const std::string& iconFolder);

}  // namespace corvane::ui
