#pragma once
// The program on the desktop: the options window, the tray icon with its
// menu, and the commands they offer (Options, About, Help, Home page, Send
// comments, Exit). It owns the balloons: requests from any thread are handed
// to the GUI thread and shown at most one per second (BalloonThrottle).
//
// Without a tray host the program cannot hide in a tray nobody sees: Start()
// shows the options window at once, and closing it asks whether to end the
// program. Balloons then go to the desktop's notification service when there
// is one, else to standard output.
//
// Threads: PostBalloon may be called from any thread; everything else on the
// main thread.

#include <QMessageBox>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "ui/balloon_throttle.h"
#include "ui/manual.h"
#include "ui/options_window.h"

namespace corvane::ui {

class TrayMenu;

// What the shell asks of the world, so that tests can stand in for it.
struct ShellHooks {
    std::function<void(const QUrl&)> openUrl;   // the desktop's handler
    WarnFunction warn;                          // a warning message box
    std::function<bool(QWidget*)> confirmExit;  // "end the program?"; true for yes
    std::function<void()> quit;                 // ends the event loop
    BalloonThrottle::Clock clock;               // for the balloon interval
    std::function<bool()> trayAvailable;        // a tray host exists
    // Shows one balloon: title, text, timeout. Empty: the tray icon, the
    // notification service or `printLine`, whichever exists first.
    std::function<void(const QString&, const QString&, int)> showBalloon;
    std::function<void(const std::string&)> printLine;  // standard output
    std::vector<std::string> manualFolders;             // where the manual is looked for
};

// The message boxes of the real desktop: a warning with OK, and the question
// whether to end the program (Exit, Cancel; Cancel is the default and Esc).
std::unique_ptr<QMessageBox> WarningBox(QWidget* parent, const QString& title, const QString& text);
std::unique_ptr<QMessageBox> ExitQuestionBox(QWidget* parent);

// The hooks of the real desktop; balloons without a desktop go to `printLine`.
ShellHooks DesktopHooks(std::function<void(const std::string&)> printLine);

class DesktopShell : public QObject {
    Q_OBJECT
public:
    explicit DesktopShell(ShellHooks hooks, QObject* parent = nullptr);
    ~DesktopShell() override;

    OptionsWindow& Window() { return *window_; }
    TrayMenu& Menu() { return *menu_; }
    QSystemTrayIcon& TrayIcon() { return trayIcon_; }

    // Shows the tray icon, or, without a tray host, the options window.
    void Start();
    bool HasTray() const { return hasTray_; }

    // The commands of the tray menu and the window.
    void ShowOptions();
    void ShowAbout();
    void OpenManual(ManualPage page);
    void Exit();

    // Every caption of every open window and of the tray menu.
    void ApplyLanguageTexts();
    // The start/stop item follows the server.
    void SetServerActive(bool active);

    // A balloon; any thread. Shown on the GUI thread, at most one a second.
    void PostBalloon(int timeoutMs, const std::string& text);
    // Shows the held balloon when its second has passed (the timer calls it).
    void ShowDueBalloon();

signals:
    // OK of the options window stored and saved the settings.
    void OptionsApplied(const corvane::config::Settings& before);

private:
    void SubmitBalloon(int timeoutMs, const std::string& text);
    void Display(const Balloon& balloon);

    ShellHooks hooks_;
    std::unique_ptr<OptionsWindow> window_;
    std::unique_ptr<TrayMenu> menu_;
    QSystemTrayIcon trayIcon_;
    BalloonThrottle throttle_;
    QTimer balloonTimer_;
    bool hasTray_ = false;
};

}  // namespace corvane::ui
