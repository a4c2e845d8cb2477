// The desktop shell on the offscreen platform: the tray menu, the pages the
// commands open, the manual pages, the language switch reaching every open
// window and the menu, balloons coalesced, and the program without a tray.

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <thread>

#include "ui/balloon_throttle.h"
#include "ui/desktop_shell.h"
#include "ui/tray_menu.h"
#include "ui_test_support.h"

using corvane::testing::DesktopWorld;
using corvane::ui::DesktopShell;
using corvane::ui::OptionsPageIndex;
using corvane::ui::ShellHooks;
namespace config = corvane::config;

class DesktopShellTest : public QObject {
    Q_OBJECT

private:
    DesktopWorld world_;
    std::vector<QUrl> opened_;
    std::vector<QString> balloons_;
    int quits_ = 0;
    bool answerExit_ = false;
    int exitQuestions_ = 0;
    bool trayAvailable_ = true;
    std::chrono::steady_clock::time_point now_{};

    std::unique_ptr<DesktopShell> MakeShell() {
        ShellHooks hooks;
        hooks.openUrl = [this](const QUrl& url) { opened_.push_back(url); };
        hooks.warn = [](QWidget*, const QString&, const QString& text) { qWarning("%s", qPrintable(text)); };
        hooks.confirmExit = [this](QWidget*) {
            ++exitQuestions_;
            return answerExit_;
        };
        hooks.quit = [this] { ++quits_; };
        hooks.clock = [this] { return now_; };
        hooks.trayAvailable = [this] { return trayAvailable_; };
        hooks.showBalloon = [this](const QString&, const QString& text, int) { balloons_.push_back(text); };
        hooks.manualFolders = {std::string(CORVANE_SOURCE_DIR) + "/docs/manual"};
        auto shell = std::make_unique<DesktopShell>(std::move(hooks));
        shell->Start();
        return shell;
    }

    static QString ManualFile(const char* language, const char* page) {
        return QString::fromStdString(std::string(CORVANE_SOURCE_DIR) + "/docs/manual/" + language + "/" + page);
    }

private slots:
    void init() {
        world_.Reset();
        opened_.clear();
        balloons_.clear();
        quits_ = exitQuestions_ = 0;
        answerExit_ = false;
        trayAvailable_ = true;
        now_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    }

    // The designed order; the start/stop and news items hidden and disabled,
    // Options the default; every visible item has a picture, and a user's
    // icon file takes the place of the item's own.
    void trayMenuOrderAndIcons() {
        std::filesystem::create_directories(world_.DataFile("Icons"));
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(QString::fromStdString(world_.DataFile("Icons/TrayIcon04.png"))));

        auto shell = MakeShell();
        QMenu& menu = shell->Menu().Menu();
        QStringList order;
        for (QAction* action : menu.actions())
            order << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        QCOMPARE(order,
                 (QStringList{"optionsAction", "statisticAction", "startStopAction", "-", "aboutAction", "helpAction",
                              "homePageAction", "subscribeToNewsAction", "sendCommentsAction", "-", "exitAction"}));
        QStringList captions;
        for (QAction* action : menu.actions()) {
            if (action->isVisible() && !action->isSeparator()) captions << action->text();
        }
        QCOMPARE(captions,
                 (QStringList{"Options", "Statistic", "About", "Help", "Home page", "Send comments", "Exit"}));
        QCOMPARE(menu.defaultAction(), shell->Menu().OptionsAction());
        for (QAction* hidden : {shell->Menu().StartStopAction(), shell->Menu().SubscribeToNewsAction()}) {
            QVERIFY(!hidden->isVisible());
            QVERIFY(!hidden->isEnabled());
        }
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
        }
        const QImage help = shell->Menu().HelpAction()->icon().pixmap(16, 16).toImage();
        QCOMPARE(QColor(help.pixel(8, 8)), QColor(Qt::red));
        const QImage about = shell->Menu().AboutAction()->icon().pixmap(16, 16).toImage();
        QVERIFY(QColor(about.pixel(8, 8)) != QColor(Qt::red));

        // The start/stop caption follows the server.
        QCOMPARE(shell->Menu().StartStopAction()->text(), QStringLiteral("Start FTP server"));
        shell->SetServerActive(true);
        QCOMPARE(shell->Menu().StartStopAction()->text(), QStringLiteral("Stop FTP server"));
        std::filesystem::remove_all(world_.DataFile("Icons"));
    }

    // Options opens the Shares page, About the About page, whether the window
    // was hidden or open; a language switch forgets a pending About.
    void commandsChooseThePage() {
        auto shell = MakeShell();
        auto& window = shell->Window();
        shell->Menu().AboutAction()->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(window.CurrentPage(), OptionsPageIndex::kAbout);
        shell->Menu().OptionsAction()->trigger();
        QCOMPARE(window.CurrentPage(), OptionsPageIndex::kShares);
        shell->ShowAbout();
        QCOMPARE(window.CurrentPage(), OptionsPageIndex::kAbout);
        window.hide();
        shell->ShowOptions();
        QCOMPARE(window.CurrentPage(), OptionsPageIndex::kShares);
        // A double click, or the one activation of a StatusNotifier host,
        // opens the Shares page; other clicks do nothing.
        for (const auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Trigger}) {
            shell->ShowAbout();
            window.hide();
            emit shell->TrayIcon().activated(QSystemTrayIcon::MiddleClick);
            QVERIFY(!window.isVisible());
            emit shell->TrayIcon().activated(reason);
            QVERIFY(window.isVisible());
            QCOMPARE(window.CurrentPage(), OptionsPageIndex::kShares);
        }
    }

    // Help, F1, Home page, Send comments and the About page's links open the
    // manual's pages in the chosen language.
    void manualPagesFollowTheLanguage() {
        auto shell = MakeShell();
        shell->Menu().HelpAction()->trigger();
        shell->Menu().HomePageAction()->trigger();
        shell->Menu().SendCommentsAction()->trigger();
        shell->ShowOptions();
        shell->Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell->Window()));
        QTest::keyClick(&shell->Window(), Qt::Key_F1);
        QCOMPARE(opened_, (std::vector<QUrl>{QUrl::fromLocalFile(ManualFile("en", "index.html")),
                                             QUrl::fromLocalFile(ManualFile("en", "about.html")),
                                             QUrl::fromLocalFile(ManualFile("en", "feedback.html")),
                                             QUrl::fromLocalFile(ManualFile("en", "index.html"))}));
        opened_.clear();
        config::SelectLanguage(DesktopWorld::LanguageIndex("Русский"));
        shell->Menu().SendCommentsAction()->trigger();
        QCOMPARE(opened_, std::vector<QUrl>{QUrl::fromLocalFile(ManualFile("ru", "feedback.html"))});
    }

    // Picking Russian in the open window re-captions the window, its pages
    // and the tray menu at once; Default brings English back.
    void languageSwitchReachesWindowAndMenu() {
        auto shell = MakeShell();
        auto& window = shell->Window();
        shell->ShowAbout();
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("languageCombo"));
        auto* pages = window.findChild<QListWidget*>(QStringLiteral("pageList"));
        auto* ok = window.findChild<QPushButton*>(QStringLiteral("okButton"));
        QVERIFY(combo && pages && ok);
        QVERIFY(combo->isEnabled());

        const int russian = combo->findText(QStringLiteral("Русский"));
        QVERIFY(russian > 0);
        combo->setCurrentIndex(russian);
        emit combo->activated(russian);
        QCOMPARE(window.windowTitle(), QStringLiteral("Настройка Corvane FTP Server Pro v2.16"));
        QCOMPARE(ok->text(), QStringLiteral("ОК"));
        QCOMPARE(pages->item(0)->text(), QStringLiteral("Общие папки"));
        QCOMPARE(shell->Menu().OptionsAction()->text(), QStringLiteral("Настройки"));
        QCOMPARE(shell->Menu().ExitAction()->text(), QStringLiteral("Выход"));
        DesktopWorld::Screenshot(shell->Menu().Menu(), QStringLiteral("tray-menu-ru"));
        // The switch forgets the About page: the next opening shows Shares.
        window.hide();
        window.show();
        QCOMPARE(window.CurrentPage(), OptionsPageIndex::kShares);

        emit combo->activated(0);
        QCOMPARE(window.windowTitle(), QStringLiteral("Configuration Corvane FTP Server Pro v2.16"));
        QCOMPARE(shell->Menu().OptionsAction()->text(), QStringLiteral("Options"));
        DesktopWorld::Screenshot(shell->Menu().Menu(), QStringLiteral("tray-menu-en"));
    }

    // The message boxes, in both languages, for a person to look at.
    void messageBoxScreenshots() {
        auto shell = MakeShell();
        for (const char* language : {"Default", "Русский"}) {
            config::SelectLanguage(DesktopWorld::LanguageIndex(language));
            const QString suffix = std::string(language) == "Default" ? QStringLiteral("en") : QStringLiteral("ru");
            auto busy = corvane::ui::WarningBox(
                nullptr, QStringLiteral("Corvane FTP Server PRO"),
                QString::fromStdString(config::Text("msgBusyPort")) + QStringLiteral("\n\nPort 21: Permission denied"));
            busy->show();
            DesktopWorld::Screenshot(*busy, QStringLiteral("busy-port-") + suffix);
            auto question = corvane::ui::ExitQuestionBox(&shell->Window());
            question->show();
            DesktopWorld::Screenshot(*question, QStringLiteral("exit-question-") + suffix);
        }
        config::SelectLanguage(0);
    }

    // A burst from session threads gives one balloon at once and one more a
    // second later that says how many were folded into it.
    void balloonsAreCoalesced() {
        auto shell = MakeShell();
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&shell, i] { shell->PostBalloon(1, "file " + std::to_string(i)); });
            threads.back().join();  // in order, so the last text is known
        }
        QTRY_COMPARE(balloons_.size(), std::size_t{1});
        QCoreApplication::processEvents();
        QCOMPARE(balloons_, std::vector<QString>{QStringLiteral("file 0")});

        now_ += std::chrono::milliseconds(999);
        shell->ShowDueBalloon();
        QCOMPARE(balloons_.size(), std::size_t{1});
        now_ += std::chrono::milliseconds(1);
        shell->ShowDueBalloon();
        QCOMPARE(balloons_, (std::vector<QString>{QStringLiteral("file 0"), QStringLiteral("file 3 (+2)")}));

        // After a quiet second the next balloon shows at once, unfolded.
        now_ += std::chrono::seconds(5);
        shell->PostBalloon(5000, "login");
        QTRY_COMPARE(balloons_.size(), std::size_t{3});
        QCOMPARE(balloons_.back(), QStringLiteral("login"));
    }

    // Without a tray host the window shows at start; closing it asks, and
    // only a yes ends the program.
    void withoutTrayClosingAsksToExit() {
        trayAvailable_ = false;
        auto shell = MakeShell();
        auto& window = shell->Window();
        QVERIFY(window.isVisible());
        QCOMPARE(window.CurrentPage(), OptionsPageIndex::kShares);
        window.close();
        QCOMPARE(exitQuestions_, 1);
        QVERIFY(window.isVisible());
        QCOMPARE(quits_, 0);
        answerExit_ = true;
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(exitQuestions_, 2);
        QVERIFY(!window.isVisible());
        QCOMPARE(quits_, 1);
    }

    // Exit from the menu ends the event loop and hides the window.
    void exitEndsTheLoop() {
        auto shell = MakeShell();
        shell->ShowOptions();
        shell->Menu().ExitAction()->trigger();
        QCOMPARE(quits_, 1);
        QVERIFY(!shell->Window().isVisible());
        QCOMPARE(exitQuestions_, 0);
    }
};

QTEST_MAIN(DesktopShellTest)
#include "desktop_shell_test.moc"
