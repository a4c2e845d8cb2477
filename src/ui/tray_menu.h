#pragma once
// The tray menu, in its designed order:
//
//   Options (default, bold) · Statistic · Start/Stop FTP server (hidden)
//   ──── · About · Help · Home page · Subscribe to news (hidden)
//   · Send comments · ──── · Exit
//
// Captions come from the language table (ApplyLanguageTexts), pictures from
// MenuIcon. The menu only offers the commands; whoever owns it connects the
// actions' triggered() signals.
//
// Main thread only.

#include <QMenu>
#include <QObject>
#include <string>

namespace corvane::ui {

class TrayMenu : public QObject {
    Q_OBJECT
public:
    // `iconFolder`: where the user's own menu icons may be (data folder + "/Icons").
    explicit TrayMenu(const std::string& iconFolder, QObject* parent = nullptr);

    QMenu& Menu() { return menu_; }

    QAction* OptionsAction() const { return options_; }
    QAction* StatisticAction() const { return statistic_; }
    QAction* StartStopAction() const { return startStop_; }
    QAction* AboutAction() const { return about_; }
    QAction* HelpAction() const { return help_; }
    QAction* HomePageAction() const { return homePage_; }
    QAction* SubscribeToNewsAction() const { return subscribeToNews_; }
    QAction* SendCommentsAction() const { return sendComments_; }
    QAction* ExitAction() const { return exit_; }

    // Every caption from the language table; the start/stop item's caption
    // follows the last SetServerActive.
    void ApplyLanguageTexts();

    // The start/stop item's caption and picture follow the server's state.
    void SetServerActive(bool active);

private:
    QAction* AddItem(const char* objectName);

    std::string iconFolder_;
    bool serverActive_ = false;
    QMenu menu_;
    QAction* options_;
    QAction* statistic_;
    QAction* startStop_;
    QAction* about_;
    QAction* help_;
    QAction* homePage_;
    QAction* subscribeToNews_;
    QAction* sendComments_;
    QAction* exit_;
};

}  // namespace corvane::ui
