/*
 * Builds the desktop shell: the options window, the tray menu and the tray icon, with the menu
 * actions and window signals wired to the shell's commands, plus the real desktop's hooks and
 * message boxes. Balloon requests cross to the GUI thread through a queued call and pass through
 * the BalloonThrottle. From there a balloon either shows at once or waits on a single-shot timer
 * until it is due. Display picks the first output that exists: the showBalloon hook, the tray
 * icon, the notification service, then printLine. hasTray_ is set only by Start, so a balloon
 * shown before it never goes to the tray.
 */
#include "ui/desktop_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "config/language.h"
#include "platform/data_folder.h"
#include "ui/desktop_notifications.h"
#include "ui/icons.h"
#include "ui/statistics_window.h"
#include "ui/tray_menu.h"

namespace corvane::ui {

namespace {

const char* const kBalloonTitle = "Corvane FTP Server";
const char* const kTrayTip = "Corvane FTP Server Pro";
// Desktops drop a notification shown for less than this as if never shown.
constexpr int kMinBalloonMs = 3000;

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

}  // namespace

std::unique_ptr<QMessageBox> WarningBox(QWidget* parent, const QString& title, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("warningBox"));
    box->button(QMessageBox::Ok)->setText(Text("msgOK"));
    return box;
}

std::unique_ptr<QMessageBox> ExitQuestionBox(QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QString::fromLatin1(kBalloonTitle),
                                             Text("msgExit") + QStringLiteral("?"), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("exitQuestionBox"));
    // The buttons say what they do, in the program's language.
    box->addButton(Text("msgExit"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("exitButton"));
    QPushButton* stay = box->addButton(Text("msgCancel"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("stayButton"));
    // Cancel is both the default and the escape button, so Enter or Esc keeps the program running.
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    return box;
}

ShellHooks DesktopHooks(std::function<void(const std::string&)> printLine) {
    ShellHooks hooks;
    hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    hooks.warn = [](QWidget* parent, const QString& title, const QString& text) {
        WarningBox(parent, title, text)->exec();
    };
    hooks.confirmExit = [](QWidget* parent) {
        const std::unique_ptr<QMessageBox> box = ExitQuestionBox(parent);
        box->exec();
        // Only a click on Exit counts as yes; Cancel, Esc or closing the box gives false.
        return box->clickedButton() && box->clickedButton()->objectName() == QStringLiteral("exitButton");
    };
    // exit() ends the loop without closing windows first, as quit() would.
    hooks.quit = [] { QCoreApplication::exit(0); };
    hooks.clock = [] { return std::chrono::steady_clock::now(); };
    hooks.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    hooks.printLine = std::move(printLine);
    hooks.manualFolders = ManualFolders();
    return hooks;
}

DesktopShell::DesktopShell(ShellHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), throttle_(hooks_.clock) {
    window_ = std::make_unique<OptionsWindow>(hooks_.warn);
    window_->FillLanguages();
    // The menu looks for its own icon files in the data folder's Icons directory.
    menu_ = std::make_unique<TrayMenu>(platform::DataFile("Icons"));

    trayIcon_.setIcon(ProgramIcon());
    trayIcon_.setToolTip(QString::fromLatin1(kTrayTip));
    trayIcon_.setContextMenu(&menu_->Menu());
    // A StatusNotifier host reports a click as one activation (Trigger) and
    // has no double click, so both open the options; the context menu is
    // Qt's on a right click.
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) ShowOptions();
    });

    connect(menu_->OptionsAction(), &QAction::triggered, this, &DesktopShell::ShowOptions);
    connect(menu_->StatisticAction(), &QAction::triggered, this, [] { OpenStatistics(std::string(), std::string()); });
    connect(menu_->AboutAction(), &QAction::triggered, this, &DesktopShell::ShowAbout);
    connect(menu_->HelpAction(), &QAction::triggered, this, [this] { OpenManual(ManualPage::kContents); });
    connect(menu_->HomePageAction(), &QAction::triggered, this, [this] { OpenManual(ManualPage::kAboutProgram); });
    connect(menu_->SendCommentsAction(), &QAction::triggered, this, [this] { OpenManual(ManualPage::kReportProblem); });
    connect(menu_->ExitAction(), &QAction::triggered, this, &DesktopShell::Exit);

    connect(window_.get(), &OptionsWindow::ManualPageRequested, this, &DesktopShell::OpenManual);
    connect(window_.get(), &OptionsWindow::LanguageSwitched, this, [this] { menu_->ApplyLanguageTexts(); });
    connect(window_.get(), &OptionsWindow::OptionsApplied, this, &DesktopShell::OptionsApplied);
    connect(window_.get(), &OptionsWindow::ExitRequested, this, &DesktopShell::Exit);

    balloonTimer_.setSingleShot(true);
    connect(&balloonTimer_, &QTimer::timeout, this, &DesktopShell::ShowDueBalloon);
}

DesktopShell::~DesktopShell() { trayIcon_.hide(); }

void DesktopShell::Start() {
    // With a tray, only the icon shows and the window stays hidden until asked for. Without one,
    // the window opens on Shares, and closing it ends the program once confirmExit says yes.
    hasTray_ = hooks_.trayAvailable();
    if (hasTray_) {
        trayIcon_.show();
        return;
    }
    window_->SetCloseEndsProgram(hooks_.confirmExit);
    window_->ShowOn(OptionsPageIndex::kShares);
}

void DesktopShell::ShowOptions() { window_->ShowOn(OptionsPageIndex::kShares); }

void DesktopShell::ShowAbout() { window_->ShowOn(OptionsPageIndex::kAbout); }

void DesktopShell::OpenManual(ManualPage page) {
    // The Russian manual is chosen only when the chosen language is Russian. An empty URL (no
    // manual found) opens nothing.
    const bool russian = config::ChosenLanguageName() == config::kRussianLanguageName;
    const QUrl url = ManualUrl(page, russian, hooks_.manualFolders);
    if (!url.isEmpty()) hooks_.openUrl(url);
}

void DesktopShell::Exit() {
    // The window is hidden first because quit ends the loop without closing windows.
    window_->hide();
    hooks_.quit();
}

void DesktopShell::ApplyLanguageTexts() {
    window_->ApplyLanguageTexts();
    menu_->ApplyLanguageTexts();
}

void DesktopShell::SetServerActive(bool active) { menu_->SetServerActive(active); }

void DesktopShell::PostBalloon(int timeoutMs, const std::string& text) {
    // Queued to the thread that owns the shell; the lambda holds its own copy of the text, so the
    // caller's string may go away.
    QMetaObject::invokeMethod(
        this, [this, timeoutMs, text] { SubmitBalloon(timeoutMs, text); }, Qt::QueuedConnection);
}

void DesktopShell::SubmitBalloon(int timeoutMs, const std::string& text) {
    // Submit gives back the balloon to show now, or nothing when the interval holds it back.
    if (const std::optional<Balloon> now = throttle_.Submit(timeoutMs, text)) {
        Display(*now);
        return;
    }
    // One timer is enough: when it fires, ShowDueBalloon takes whatever is due then.
    if (balloonTimer_.isActive()) return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*throttle_.HeldUntil() - hooks_.clock());
    // A deadline already past is clamped to 0; for example, held until 400 ms from now starts the
    // timer at 400.
    balloonTimer_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

void DesktopShell::ShowDueBalloon() {
    if (const std::optional<Balloon> due = throttle_.TakeDue()) {
        Display(*due);
    } else if (const auto until = throttle_.HeldUntil()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*until - hooks_.clock());
        balloonTimer_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    }
}

void DesktopShell::Display(const Balloon& balloon) {
    const QString title = QString::fromLatin1(kBalloonTitle);
    const QString text = QString::fromStdString(ShownText(balloon));
    // A requested 1000 ms becomes 3000; 5000 stays 5000.
    const int timeoutMs = std::max(balloon.timeoutMs, kMinBalloonMs);
    if (hooks_.showBalloon) {
        hooks_.showBalloon(title, text, timeoutMs);
    } else if (hasTray_) {
        trayIcon_.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
    } else if (!NotificationServiceAvailable() || !ShowDesktopNotification(title, text, timeoutMs)) {
        // Printed without the title, as the text alone.
        if (hooks_.printLine) hooks_.printLine(ShownText(balloon));
    }
}

}  // namespace corvane::ui
