// The Connections page against an in-process server on 127.0.0.1 with real
// clients: the Active rows and their sorting, Kick, Block from the Active and
// Last tabs, the Blocked tab's editing and check boxes, the block dialog's
// rules and the coalescing of redraw requests from session threads.

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "accounts/account_table.h"
#include "records/record_lists.h"
#include "session/ftp_service.h"
#include "support/ftp_test_client.h"
#include "support/scratch_folder.h"
#include "ui/block_dialog.h"
#include "ui/connections_page.h"
#include "ui_test_support.h"

using namespace corvane;
using corvane::testing::DesktopWorld;

namespace {

// Forwards the session side's requests to the page under test.
class PageBridge : public session::UiBridge {
public:
    // Assigned in init before CreateFtpService is given this bridge, so requests from the session
    // side reach the page of the current test.
    ui::ConnectionsPage* page = nullptr;
    // Each override forwards to the page as is; the page handles the coalescing of repeated
    // requests, which burstOfRequestsCostsOneRedrawASecond checks.
    void RequestConnectionPagesRefresh() override { page->RequestRefresh(); }
    void ScheduleConnectionPagesRefresh() override { page->ScheduleRefresh(); }
    void RequestBlockPageRefresh() override { page->RequestBlockRefresh(); }
    // Balloons are dropped, because no test here looks at them.
    void ShowBalloon(int, const std::string&) override {}
};

// One control connection; Login returns the reply to PASS.
struct Client {
    // Holds -1 when ConnectLoopback failed.
    int fd = -1;
    Client(int port, const std::string& from) {
        fd = corvane::testing::ConnectLoopback(static_cast<std::uint16_t>(port), from);
        Read();
    }
    ~Client() { corvane::testing::CloseFd(fd); }
    // Collects bytes until a CR LF has arrived, the peer closes or `timeoutMs` passes, and returns
    // everything received so far. That can be several lines when the server sent them together,
    // which is why transferProgressWhileDownloading loops until it sees 227.
    std::string Read(int timeoutMs = 3000) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        while (out.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            int error = 0;
            if (platform::WaitReadable(fd, 100, error) <= 0) {
                // Waiting in 100 ms slices and pumping Qt events between them keeps the page's
                // timers and queued redraws running while a test blocks on its socket.
                QCoreApplication::processEvents();
                continue;
            }
            const long n = platform::ReceiveSocket(fd, buffer, sizeof buffer, error);
            // 0 is an orderly close and a negative value an error; either one ends the read with
            // what was gathered.
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Sends USER, drops its reply, then sends PASS with a fixed password and returns that reply:
    // it starts with 230 when the login is accepted and with 530 when a block rule refuses it.
    std::string Login(const std::string& user = "anonymous") {
        corvane::testing::SendAll(fd, "USER " + user + "\r\n");
        Read();
        corvane::testing::SendAll(fd, "PASS guest@\r\n");
        return Read();
    }
};

// The text of `column` in each top-level row, top to bottom, so tests can compare the display
// order after sorting.
QStringList Column(QTreeWidget* view, int column) {
    QStringList out;
    for (int i = 0; i < view->topLevelItemCount(); ++i) out << view->topLevelItem(i)->text(column);
    return out;
}

// Runs `act` on the block dialog once it is open (it runs modally).
void OnBlockDialog(std::function<void(ui::BlockDialog&)> act) {
    // A zero-delay single shot fires only once an event loop runs, which here is the modal loop
    // started by the button click that follows. For that reason every test calls this before it
    // clicks.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<ui::BlockDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(*dialog);
    });
}

// Clicks the dialog's child QPushButton with that object name, for example okButton or
// cancelButton.
void Press(ui::BlockDialog& dialog, const char* button) { dialog.findChild<QPushButton*>(button)->click(); }

}  // namespace

class ConnectionsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the program does at start: a client that drops a data
        // connection mid-send must give the engine an error, not a signal.
        std::signal(SIGPIPE, SIG_IGN);
    }
    // Runs before every test function: a reset world, empty block and last-connection lists, the
    // anonymous account, and a new page wired to a new service. The page is made first because the
    // bridge must point at it before the service exists, and SetService follows Start.
    void init() {
        world_.Reset();
        warnings_.clear();
        records::blockList.WithLocked([](records::TimedRecordList& l) { l.Clear(); });
        records::lastConnections.WithLocked([](records::TimedRecordList& l) { l.Clear(); });
        accounts::Accounts().LoadAnonymous();
        // Every warning the page would show is collected in warnings_, so tests can count them
        // instead of getting a message box.
        page_ = std::make_unique<ui::ConnectionsPage>(
            [this](QWidget*, const QString&, const QString& text) { warnings_ << text; });
        page_->resize(640, 360);
        bridge_.page = page_.get();
        service_ = session::CreateFtpService(bridge_);
        service_->Start(0, 50);
        page_->SetService(service_.get());
        page_->show();
    }
    // The service is destroyed first, while bridge_.page still points at a live page.
    void cleanup() {
        service_.reset();
        page_.reset();
    }

    void activeRowsCountSortAndKick() {
        Client a1(port(), "127.0.0.1"), a2(port(), "127.0.0.1"), a3(port(), "127.0.0.1");
        Client b(port(), "127.0.0.2");
        Client silent(port(), "127.0.0.3");  // never logs in: no row
        for (Client* c : {&a1, &a2, &a3, &b}) QVERIFY(c->Login().starts_with("230"));
        records::lastConnections.Touch("127.0.0.2", "anonymous", "/Pub");  // as a folder change would
        page_->ShowTab(ui::ConnectionsTab::kActive);
        auto* view = page_->findChild<QTreeWidget*>("activeView");
        // QTRY is needed because rows arrive through refresh requests from session threads, not at
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(Column(view, 0), QStringList({"127.0.0.1", "127.0.0.2"}), 5000);
        QCOMPARE(Column(view, 2), QStringList({"3", "1"}));

        // IP twice: descending then ascending; Count: no change; Path sorts.
        struct Click {
            int column;
            QStringList hosts;
            int markColumn;
            Qt::SortOrder order;
        };
        // Trace from the starting order .1, .2: IP gives .2, .1 descending; IP again gives .1, .2
        // ascending; Count keeps that order with the mark still on column 0; Path puts "/" (.1)
        // before "/Pub" (.2); Path again reverses it.
        const Click clicks[] = {
            {0, {"127.0.0.2", "127.0.0.1"}, 0, Qt::DescendingOrder},
            {0, {"127.0.0.1", "127.0.0.2"}, 0, Qt::AscendingOrder},
            {2, {"127.0.0.1", "127.0.0.2"}, 0, Qt::AscendingOrder},
            {1, {"127.0.0.1", "127.0.0.2"}, 1, Qt::AscendingOrder},  // "/" before "/Pub"
            {1, {"127.0.0.2", "127.0.0.1"}, 1, Qt::DescendingOrder},
        };
        for (const Click& c : clicks) {
            // Emitting the header's signal directly runs the page's sort handler without any mouse
            // geometry.
            emit view->header()->sectionClicked(c.column);
            QCOMPARE(Column(view, 0), c.hosts);
            QCOMPARE(view->header()->sortIndicatorSection(), c.markColumn);
            QCOMPARE(view->header()->sortIndicatorOrder(), c.order);
        }
        DesktopWorld::Screenshot(*page_, "connections-active-en");

        auto* kick = page_->findChild<QPushButton*>("kickButton");
        // Kick stays disabled while no row is selected.
        QVERIFY(!kick->isEnabled());
        view->topLevelItem(1)->setSelected(true);
        QVERIFY(kick->isEnabled());
        kick->click();
        for (Client* c : {&a1, &a2, &a3}) {
            bool closed = false;
            QVERIFY(corvane::testing::ReadUntilClosed(c->fd, 3000, &closed).starts_with("501 Terminate by server"));
            QVERIFY(closed);
        }
        // The row goes with the redraw a second after the sessions end.
        QTRY_COMPARE_WITH_TIMEOUT(Column(view, 0), QStringList({"127.0.0.2"}), 5000);
        // Kick is disabled again once the selected row has gone.
        QVERIFY(!kick->isEnabled());
    }

    // Blocking from Active: Cancel stores no rule and the session keeps working; OK stores a rule,
    // closes the session and refuses a new login. Blocking from Last with enableBox unchecked
    // stores a second rule that kicks nobody.
    void blockFromActiveAndLast() {
        Client a(port(), "127.0.0.1");
        QVERIFY(a.Login().starts_with("230"));
        auto* view = page_->findChild<QTreeWidget*>("activeView");
        QTRY_COMPARE_WITH_TIMEOUT(view->topLevelItemCount(), 1, 5000);
        view->topLevelItem(0)->setSelected(true);
        auto* block = page_->findChild<QPushButton*>("activeBlockButton");

        OnBlockDialog([](ui::BlockDialog& d) {
            QCOMPARE(d.Address(), QString("127.0.0.1"));
            QVERIFY(d.Enabled());
            Press(d, "cancelButton");
        });
        block->click();
        QCOMPARE(records::blockList.Snapshot().size(), 0u);
        // The session still answers NOOP, so Cancel kicked nobody.
        corvane::testing::SendAll(a.fd, "NOOP\r\n");
        QVERIFY(a.Read().starts_with("200"));

        OnBlockDialog([](ui::BlockDialog& d) { Press(d, "okButton"); });
        block->click();
        QCOMPARE(records::blockList.Snapshot().size(), 1u);
        QCOMPARE(records::blockList.Snapshot()[0].host, std::string("127.0.0.1"));
        bool closed = false;
        corvane::testing::ReadUntilClosed(a.fd, 3000, &closed);
        QVERIFY(closed);
        // A new connection from the blocked address is refused at PASS with 530.
        Client again(port(), "127.0.0.1");
        QVERIFY(again.Login().starts_with("530"));

        // From the Last tab, unchecked: a disabled rule, nobody kicked.
        Client b(port(), "127.0.0.2");
        QVERIFY(b.Login().starts_with("230"));
        page_->ShowTab(ui::ConnectionsTab::kLast);
        auto* last = page_->findChild<QTreeWidget*>("lastView");
        QTRY_VERIFY_WITH_TIMEOUT(Column(last, 0).contains("127.0.0.2"), 5000);
        last->topLevelItem(static_cast<int>(Column(last, 0).indexOf("127.0.0.2")))->setSelected(true);
        OnBlockDialog([](ui::BlockDialog& d) {
            d.findChild<QCheckBox*>("enableBox")->setChecked(false);
            Press(d, "okButton");
        });
        page_->findChild<QPushButton*>("lastBlockButton")->click();
        QCOMPARE(records::blockList.Snapshot().size(), 2u);
        // The disabled rule leaves b's session working.
        corvane::testing::SendAll(b.fd, "NOOP\r\n");
        QVERIFY(b.Read().starts_with("200"));
        DesktopWorld::Screenshot(*page_, "connections-last-en");
    }

    void blockedTabEditsRules() {
        page_->ShowTab(ui::ConnectionsTab::kBlocked);
        auto* view = page_->findChild<QTreeWidget*>("blockedView");
        // Each call opens the add dialog with OK disabled, types an address and a user, and
        // confirms.
        auto add = [&](const QString& ip, const QString& user) {
            OnBlockDialog([ip, user](ui::BlockDialog& d) {
                QVERIFY(!d.findChild<QPushButton*>("okButton")->isEnabled());
                QTest::keyClicks(d.findChild<QLineEdit*>("addressEdit"), ip);
                QTest::keyClicks(d.findChild<QLineEdit*>("userEdit"), user);
                Press(d, "okButton");
            });
            page_->findChild<QPushButton*>("blockAddButton")->click();
        };
        // Two name-only rules and one address-plus-user rule; the rows keep the order they were
        // added in until a column is clicked.
        add("", "anonymous");
        add("", "mallory");  // a second name-only rule stands beside the first
        add("127.0.0.1", "bob");
        QCOMPARE(Column(view, 1), QStringList({"anonymous", "mallory", "bob"}));
        // A new rule starts enabled, shown as checked.
        QCOMPARE(view->topLevelItem(0)->checkState(0), Qt::Checked);

        Client refused(port(), "127.0.0.1");
        QVERIFY(refused.Login().starts_with("530"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->topLevelItem(0)->text(2).isEmpty(), 5000);  // the refusal's time
        const QString stamped = view->topLevelItem(0)->text(2);

        // Unchecking writes flag 0 into the block list straight away; RefreshNow then shows that
        // the stamped time survives a redraw.
        view->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // disabled, time kept
        QCOMPARE(records::blockList.Snapshot()[0].flag, 0);
        page_->RefreshNow();
        QCOMPARE(view->topLevelItem(0)->text(2), stamped);
        // With its only matching rule disabled, the same login now succeeds.
        Client allowed(port(), "127.0.0.1");
        QVERIFY(allowed.Login().starts_with("230"));

        // Column clicks: User ascending, then descending.
        emit view->header()->sectionClicked(1);
        // Ascending by user; a second click gives descending.
        QCOMPARE(Column(view, 1), QStringList({"anonymous", "bob", "mallory"}));
        emit view->header()->sectionClicked(1);
        QCOMPARE(Column(view, 1), QStringList({"mallory", "bob", "anonymous"}));
        QCOMPARE(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        DesktopWorld::Screenshot(*page_, "connections-blocked-en");

        // Change bob's rule: Cancel keeps it, OK rewrites it.
        view->setCurrentItem(view->topLevelItem(1));
        // Under the descending order row 1 is bob, and the change dialog opens already filled,
        // with OK enabled.
        OnBlockDialog([](ui::BlockDialog& d) {
            QCOMPARE(d.User(), QString("bob"));
            QVERIFY(d.findChild<QPushButton*>("okButton")->isEnabled());  // opened with values
            Press(d, "cancelButton");
        });
        page_->findChild<QPushButton*>("blockChangeButton")->click();
        QCOMPARE(Column(view, 1), QStringList({"mallory", "bob", "anonymous"}));
        view->setCurrentItem(view->topLevelItem(1));
        OnBlockDialog([](ui::BlockDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText("carol");
            Press(d, "okButton");
        });
        page_->findChild<QPushButton*>("blockChangeButton")->click();
        // The rule is rewritten rather than added: still three rows, and carol sorts between
        // mallory and anonymous.
        QCOMPARE(Column(view, 1), QStringList({"mallory", "carol", "anonymous"}));

        // Row 0 is mallory, so deleting it leaves carol and anonymous.
        view->setCurrentItem(view->topLevelItem(0));
        page_->findChild<QPushButton*>("blockDeleteButton")->click();
        QCOMPARE(Column(view, 1), QStringList({"carol", "anonymous"}));
        // Statistic follows the selection, and needs an address to show.
        auto* statistic = page_->findChild<QPushButton*>("blockStatisticButton");
        view->clearSelection();
        QVERIFY(!statistic->isEnabled());
        for (int row = 0; row < view->topLevelItemCount(); ++row) {
            view->setCurrentItem(view->topLevelItem(row));
            QCOMPARE(statistic->isEnabled(), !view->topLevelItem(row)->text(0).isEmpty());
        }
    }

    void blockDialogRules_data() {
        QTest::addColumn<QString>("typedAddress");
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << false << false;
        QTest::newRow("IPv4") << "10.0.0.1"
                              << ""
                              << "10.0.0.1"
                              << "" << true << true;
        QTest::newRow("IPv6") << "fe80::1"
                              << ""
                              << "fe80::1"
                              << "" << true << true;
        QTest::newRow("letters dropped") << "1x0.0.0.1"
                                         << "b o-b!"
                                         << "10.0.0.1"
                                         << "bob" << true << true;
        QTest::newRow("not an address") << "1.2.3"
                                        << ""
                                        << "1.2.3"
                                        << "" << true << false;
        QTest::newRow("name only") << ""
                                   << "eve"
                                   << ""
                                   << "eve" << true << true;
    }
    // Return in the user field tries to accept. A refused accept keeps the dialog visible and
    // gives exactly one warning. With OK disabled, as in "nothing", Return neither accepts nor
    // warns, so the count stays 0.
    void blockDialogRules() {
        QFETCH(QString, typedAddress);
        QFETCH(QString, typedUser);
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(bool, okEnabled);
        QFETCH(bool, accepted);
        ui::BlockDialog dialog([this](QWidget*, const QString&, const QString& text) { warnings_ << text; });
        dialog.show();
        QTest::keyClicks(dialog.findChild<QLineEdit*>("addressEdit"), typedAddress);
        QTest::keyClick(dialog.findChild<QLineEdit*>("addressEdit"), Qt::Key_Return);  // on to the user name
        QTest::keyClicks(dialog.findChild<QLineEdit*>("userEdit"), typedUser);
        QCOMPARE(dialog.Address(), address);
        QCOMPARE(dialog.User(), user);
        QCOMPARE(dialog.findChild<QPushButton*>("okButton")->isEnabled(), okEnabled);
        QTest::keyClick(dialog.findChild<QLineEdit*>("userEdit"), Qt::Key_Return);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(warnings_.size(), okEnabled && !accepted ? 1 : 0);
    }

    // Hundreds of requests from session threads: one redraw at once, one
    // more when the second is over, then none without new requests.
    void burstOfRequestsCostsOneRedrawASecond() {
        QTest::qWait(1100);  // past the redraws of showing the page
        // Redraws are counted from this baseline.
        const int before = page_->RedrawCount();
        std::vector<std::thread> threads;
        // 4 threads × 250 = 1000 requests, sent from outside the GUI thread as session threads
        // would send them.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([this] {
                for (int i = 0; i < 250; ++i) page_->RequestRefresh();
            });
        for (auto& t : threads) t.join();
        QTRY_VERIFY_WITH_TIMEOUT(page_->RedrawCount() > before, 3000);
        for (int i = 0; i < 100; ++i) page_->RequestRefresh();
        // The 1000 threaded requests and these 100 together must cost exactly two redraws: the one
        // at once and one when the second is over.
        QTRY_COMPARE_WITH_TIMEOUT(page_->RedrawCount(), before + 2, 3000);
        // 1.3 s with no requests must add no third redraw.
        QTest::qWait(1300);
        QCOMPARE(page_->RedrawCount(), before + 2);
    }

    // A large download shows on its address's row with the file, the
    // direction and the bytes so far, which move while the client reads and
    // go when the transfer ends.
    void transferProgressWhileDownloading() {
        corvane::testing::ScratchFolder shared;
        std::ofstream(shared.File("big.bin")).put('x');
        // Writing one byte and then resizing gives a 256 << 20 = 268435456-byte file without
        // streaming that much data.
        std::filesystem::resize_file(shared.File("big.bin"), std::int64_t{256} << 20);
        // Account 0 gets a read share named Pub on the scratch folder, so the download path is
        // /Pub/big.bin.
        accounts::Accounts().EditAccount(
            0, [&](accounts::Account& a) { accounts::AddShare(a, "Pub", shared.Path(), accounts::kShareRead); }, false);
        Client c(port(), "127.0.0.1");
        QVERIFY(c.Login().starts_with("230"));
        // Both commands go out together, so their replies can come in one read or several; the
        // loop gathers them until 227 appears.
        corvane::testing::SendAll(c.fd, "TYPE I\r\nPASV\r\n");
        std::string replies = c.Read();
        while (replies.find("227") == std::string::npos) {
            const std::string more = c.Read();
            QVERIFY(!more.empty());
            replies += more;
        }
        int h1 = 0, h2 = 0, h3 = 0, h4 = 0, p1 = 0, p2 = 0;
        // Parsing starts after '('. The port is p1*256+p2, for example 195,80 gives 50000.
        QCOMPARE(
            std::sscanf(replies.c_str() + replies.find('(') + 1, "%d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2), 6);
        // A 64 KiB receive buffer limits how far the server can send ahead of what the test reads.
        const int data = corvane::testing::ConnectLoopback(static_cast<std::uint16_t>(p1 * 256 + p2), {}, 65536);
        QVERIFY(data >= 0);
        corvane::testing::SendAll(c.fd, "RETR /Pub/big.bin\r\n");
        // 150 means the server has started the transfer.
        QVERIFY(c.Read().starts_with("150"));

        page_->ShowTab(ui::ConnectionsTab::kActive);
        auto* view = page_->findChild<QTreeWidget*>("activeView");
        // Column 3 of the single row, or empty when there is not exactly one row.
        auto transferCell = [&] { return view->topLevelItemCount() == 1 ? view->topLevelItem(0)->text(3) : QString(); };
        QTRY_VERIFY_WITH_TIMEOUT(transferCell().startsWith("download ") && transferCell().endsWith("): /Pub/big.bin"),
                                 5000);
        const QString first = transferCell();
        DesktopWorld::Screenshot(*page_, "connections-transfer-en");
        // The client reads on: the figure moves without any session event.
        QByteArray sink(1 << 20, 0);
        std::int64_t read = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Reads at least 32 << 20 = 33554432 bytes into a 1 MiB buffer, giving up after 10 s.
        while (read < (std::int64_t{32} << 20) && std::chrono::steady_clock::now() < deadline) {
            int error = 0;
            if (platform::WaitReadable(data, 100, error) <= 0) continue;
            const long n = platform::ReceiveSocket(data, sink.data(), static_cast<std::size_t>(sink.size()), error);
            if (n <= 0) break;
            read += n;
        }
        QVERIFY(read >= (std::int64_t{32} << 20));
        // The figure must change only because bytes were read; the client sends no command in
        // between.
        QTRY_VERIFY_WITH_TIMEOUT(transferCell() != first && transferCell().startsWith("download ") &&
                                     transferCell().endsWith("): /Pub/big.bin"),
                                 5000);
        // Switching the language must retranslate the live cell; Default is restored afterwards so
        // the shots that follow are in English.
        config::SelectLanguage(DesktopWorld::LanguageIndex("Русский"));
        page_->ApplyLanguageTexts();
        QTRY_VERIFY_WITH_TIMEOUT(transferCell().startsWith(QString::fromUtf8("скачивание ")), 5000);
        DesktopWorld::Screenshot(*page_, "connections-transfer-ru");
        config::SelectLanguage(DesktopWorld::LanguageIndex("Default"));
        page_->ApplyLanguageTexts();

        // The client gives up: the transfer ends and leaves the row.
        corvane::testing::CloseFd(data);
        // Closing the data socket ends the transfer, so the cell empties while the control session
        // keeps its row with count 1.
        QTRY_COMPARE_WITH_TIMEOUT(transferCell(), QString(), 10000);
        QCOMPARE(Column(view, 2), QStringList({"1"}));
    }

    void screenshotsInBothLanguages() {
        // One enabled rule with an address and one disabled name-only rule (flag 0, as in
        // blockedTabEditsRules), so the Blocked tab shows both states.
        records::blockList.WithLocked([](records::TimedRecordList& l) {
            l.PutRule("192.168.100.200", "", 1);
            l.PutRule("", "anonymous", 0);
        });
        Client a(port(), "127.0.0.1");
        QVERIFY(a.Login().starts_with("230"));
        for (const char* language : {"Default", "Русский"}) {
            const int index = DesktopWorld::LanguageIndex(language);
            QVERIFY(index >= 0);
            config::SelectLanguage(index);
            page_->ApplyLanguageTexts();
            // Default is saved with suffix "en" and every other language with "ru".
            const QString suffix = QString::fromLatin1(std::string(language) == "Default" ? "en" : "ru");
            for (auto [tab, name] :
                 {std::pair{ui::ConnectionsTab::kActive, "active"}, std::pair{ui::ConnectionsTab::kBlocked, "blocked"},
                  std::pair{ui::ConnectionsTab::kLast, "last"}}) {
                page_->ShowTab(tab);
                // RefreshNow draws the tab with current data before the shot, without waiting for
                // a scheduled redraw.
                page_->RefreshNow();
                DesktopWorld::Screenshot(*page_, QStringLiteral("connections-%1-%2").arg(QLatin1String(name), suffix));
            }
            ui::BlockDialog dialog([](QWidget*, const QString&, const QString&) {});
            // The dialog is filled through SetRule rather than by typing, so both languages show
            // the same rule.
            dialog.SetRule("127.0.0.1", "", true);
            dialog.show();
            DesktopWorld::Screenshot(dialog, QStringLiteral("block-dialog-%1").arg(suffix));
        }
    }

private:
    // The port the system chose, because Start was given port 0.
    int port() const { return service_->ListeningPort(); }

    DesktopWorld world_;
    // Declared before service_, so it is destroyed after the service it was given at creation.
    PageBridge bridge_;
    std::unique_ptr<ui::ConnectionsPage> page_;
    std::unique_ptr<session::FtpService> service_;
    QStringList warnings_;
};

// QTEST_MAIN creates the QApplication and runs each private slot as a test, with init before it
// and cleanup after it.
QTEST_MAIN(ConnectionsPageTest)
#include "connections_page_test.moc"
