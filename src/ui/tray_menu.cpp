/*
 * Builds the tray menu's actions in display order and gives each a picture and a language caption.
 * It also tracks the server state, which picks the start/stop item's caption and picture.
 * SetServerActive stores that state, so a later ApplyLanguageTexts keeps the matching caption.
 */
#include "ui/tray_menu.h"

#include "config/language.h"
#include "ui/icons.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

}  // namespace

TrayMenu::TrayMenu(const std::string& iconFolder, QObject* parent) : QObject(parent), iconFolder_(iconFolder) {
    menu_.setObjectName(QStringLiteral("trayMenu"));
    options_ = AddItem("optionsAction");
    statistic_ = AddItem("statisticAction");
    startStop_ = AddItem("startStopAction");
    menu_.addSeparator();
    about_ = AddItem("aboutAction");
    help_ = AddItem("helpAction");
    homePage_ = AddItem("homePageAction");
    subscribeToNews_ = AddItem("subscribeToNewsAction");
    sendComments_ = AddItem("sendCommentsAction");
    menu_.addSeparator();
    exit_ = AddItem("exitAction");

    // The start/stop item is left out here because its picture depends on the server state and is
    // set in SetServerActive.
    const std::pair<QAction*, MenuItem> pictures[] = {
        {options_, MenuItem::kOptions},
        {statistic_, MenuItem::kStatistic},
        {about_, MenuItem::kAbout},
        {help_, MenuItem::kHelp},
        {homePage_, MenuItem::kHomePage},
        {subscribeToNews_, MenuItem::kSubscribeToNews},
        {sendComments_, MenuItem::kSendComments},
        {exit_, MenuItem::kExit},
    };
    for (const auto& [action, item] : pictures) action->setIcon(MenuIcon(item, iconFolder_));

    // The default action is the one a double click on the tray icon usually triggers, and it is
    // drawn bold.
    menu_.setDefaultAction(options_);
    // The server runs from start-up to exit; the item only keeps its caption
    // in step with the server.
    startStop_->setVisible(false);
    startStop_->setEnabled(false);
    subscribeToNews_->setVisible(false);
    subscribeToNews_->setEnabled(false);
    // Sets the state, caption and picture first, so ApplyLanguageTexts reads a defined
    // serverActive_.
    SetServerActive(false);
    ApplyLanguageTexts();
}

// Items start with empty captions that ApplyLanguageTexts fills, so only the constructor's call
// order sets their place in the menu.
QAction* TrayMenu::AddItem(const char* objectName) {
    QAction* action = menu_.addAction(QString());
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

void TrayMenu::ApplyLanguageTexts() {
    options_->setText(Text("msgOptions"));
    statistic_->setText(Text("msgStatistic"));
    // Reads the stored state, so a language change keeps the caption in step with the server.
    startStop_->setText(Text(serverActive_ ? "msgStopFTPServer" : "msgStartFTPServer"));
    about_->setText(Text("msgAbout"));
    help_->setText(Text("msgHelp"));
    homePage_->setText(Text("msgHomePage"));
    subscribeToNews_->setText(Text("msgSubscribeToNews"));
    sendComments_->setText(Text("msgSendComments"));
    exit_->setText(Text("msgExit"));
}

void TrayMenu::SetServerActive(bool active) {
    serverActive_ = active;
    startStop_->setText(Text(active ? "msgStopFTPServer" : "msgStartFTPServer"));
    startStop_->setIcon(MenuIcon(MenuItem::kStartStop, iconFolder_, !active));
}

}  // namespace corvane::ui
