// The Shares page on the offscreen platform: the share address, the share
// editor's checks, adding, changing and deleting shares, sorting and the
// selection rules, the user dialogs, and screenshots of the page and its
// dialogs in English and Russian.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "records/access_log.h"
#include "support/access_log_reader.h"
#include "ui/share_address.h"
#include "ui/share_address_dialog.h"
#include "ui/share_editor.h"
#include "ui/shares_page.h"
#include "ui/user_dialog.h"
#include "ui_test_support.h"

using corvane::testing::DesktopWorld;
namespace accounts = corvane::accounts;
namespace config = corvane::config;
namespace platform = corvane::platform;
namespace ui = corvane::ui;

namespace {

// One call of the warn callback, kept so a test can count warnings and check their text.
struct Warning {
    QString title;
    QString text;
};

// Runs `act` on the next modal dialog once it is open (bounded wait). The
// wait ends with `context`, so a dialog that never opened cannot leak the
// action into a later test.
void WhenModal(QObject* context, std::function<void(QWidget*)> act, int triesLeft = 200) {
    // Polls every 10 ms, so 200 tries give about two seconds before it stops without acting. The
    // timer fires inside the nested event loop the modal dialog runs, which is why each test calls
    // WhenModal before the click that opens the dialog: that click blocks until the dialog closes.
    QTimer::singleShot(10, context, [context, act = std::move(act), triesLeft] {
        // The action gets the topmost modal widget, which must be the dialog the click just
        // opened.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
        } else if (triesLeft > 0) {
            WhenModal(context, act, triesLeft - 1);
        }
    });
}

template <typename T>
T* Control(QObject& parent, const char* name) {
    // A missing control aborts the whole run through qFatal, so a renamed control fails loudly
    // instead of dereferencing null.
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    if (!control) qFatal("no control %s", name);
    return control;
}

// A simulated mouse click on the named button, so it goes through the same signal path as a user's
// click.
void Click(QObject& parent, const char* name) { QTest::mouseClick(Control<QPushButton>(parent, name), Qt::LeftButton); }

constexpr std::uint32_t kLan = (192u << 24) | (168u << 16) | (1u << 8) | 5u;

}  // namespace

class SharesPageTest : public QObject {
    Q_OBJECT

private:
    DesktopWorld world_;
    std::vector<Warning> warnings_;
    // Every address the page asks to show, recorded instead of opening a dialog.
    std::vector<QString> addresses_;
    // The name of every share whose statistics the page asks to open.
    std::vector<QString> statistics_;
    // What the ask hook answers; users() sets it false to refuse a deletion.
    bool answerYes_ = true;
    // Paths of the two folders init creates; Music is shared by AddBob, Video is left free.
    std::string music_, video_;

    // The one account table all tests share, which is why init clears saved accounts and reloads.
    accounts::AccountTable& Table() { return accounts::Accounts(); }
    // The access log path comes from the current settings, so it follows any settings a test
    // changes.
    std::string LogPath() const { return config::AccessLogFile(config::CurrentSettings()); }

    // One callback shared by the page, the editor and the user dialog, so all their warnings land
    // in warnings_.
    ui::WarnFunction Warn() {
        return [this](QWidget*, const QString& title, const QString& text) { warnings_.push_back({title, text}); };
    }

    std::unique_ptr<ui::SharesPage> OpenPage() {
        auto page = std::make_unique<ui::SharesPage>(Table());
        ui::SharesPageHooks hooks;
        hooks.warn = Warn();
        hooks.ask = [this](QWidget*, const QString&, const QString&) { return answerYes_; };
        hooks.showAddress = [this](QWidget*, const QString& address) { addresses_.push_back(address); };
        hooks.openStatistics = [this](const QString& share) { statistics_.push_back(share); };
        hooks.buildAddress = [](std::string_view user, std::string_view share) {
            return ui::BuildShareAddress(user, share, 21, {kLan, std::nullopt});
        };
        page->SetHooks(std::move(hooks));
        // Shown at a fixed size so the header and rows have geometry for the clicks below.
        page->resize(640, 360);
        page->show();
        return page;
    }

    // Account "bob" (index 1, current) with the share Music; Video is free.
    int AddBob() {
        const int bob = Table().AddAccount("bob", "pw");
        // Music is added inside EditAccount with the music_ folder and flags 1.
        Table().EditAccount(bob, [this](accounts::Account& a) { accounts::AddShare(a, "Music", music_, 1); });
        Table().SetCurrentAccount(bob);
        return bob;
    }

    // Returns a copy of the shares, so a later change to the account does not alter what a test
    // already holds.
    std::vector<accounts::Share> SharesOf(int index) { return Table().SnapshotAt(index)->shares; }

    static QTreeWidget& List(ui::SharesPage& page) { return *Control<QTreeWidget>(page, "shareList"); }

private slots:
    void init() {
        world_.Reset();
        warnings_.clear();
        addresses_.clear();
        statistics_.clear();
        answerYes_ = true;
        music_ = world_.DataFile("music");
        video_ = world_.DataFile("video");
        std::filesystem::create_directories(music_);
        std::filesystem::create_directories(video_);
        // Removing the log makes each test's record count start from zero.
        std::filesystem::remove(LogPath());
        // Deletes the saved file of every user the table knows before the anonymous account is
        // reloaded, so no account saved by an earlier test lingers.
        for (const std::string& name : Table().UserNames()) std::filesystem::remove(world_.DataFile(name + ".shr"));
        Table().LoadAnonymous();
    }

    void shareAddress_data() {
        // interface and hostName pick which host address is present; at most one is set per row.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("share");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("interface");
        QTest::addColumn<bool>("hostName");
        QTest::addColumn<QString>("address");
        // Anonymous gets no user part; a named user gets "user:@" with an empty password.
        QTest::newRow("anonymous, machine address") << "anonymous"
                                                    << "Music" << 21 << true << false << "ftp://192.168.1.5/Music";
        QTest::newRow("user, machine address") << "bob"
                                               << "Music" << 21 << true << false << "ftp://bob:@192.168.1.5/Music";
        QTest::newRow("anonymous, loopback") << "anonymous"
                                             << "Music" << 21 << false << false << "ftp://127.0.0.1/Music";
        QTest::newRow("user, loopback") << "bob"
                                        << "Music" << 21 << false << false << "ftp://bob:@127.0.0.1/Music";
        QTest::newRow("Anonymous, machine address")
            << "Anonymous"
            << "Music" << 21 << true << false << "ftp://Anonymous:@192.168.1.5/Music";
        QTest::newRow("Anonymous, loopback") << "Anonymous"
                                             << "Music" << 21 << false << false << "ftp://127.0.0.1/Music";
        QTest::newRow("host name only") << "bob"
                                        << "Music" << 21 << false << true << "ftp://bob:@10.0.0.7/Music";
        // A port other than 21 is written after the host.
        QTest::newRow("other port") << "bob"
                                    << "Music" << 2121 << true << false << "ftp://bob:@192.168.1.5:2121/Music";
        // The share name is percent-encoded as UTF-8 bytes, with the space as %20.
        QTest::newRow("space and Cyrillic")
            << "bob"
            << "Моя музыка" << 21 << true << false
            << "ftp://bob:@192.168.1.5/%D0%9C%D0%BE%D1%8F%20%D0%BC%D1%83%D0%B7%D1%8B%D0%BA%D0%B0";
    }
    void shareAddress() {
        QFETCH(QString, user);
        QFETCH(QString, share);
        QFETCH(int, port);
        QFETCH(bool, interface);
        QFETCH(bool, hostName);
        QFETCH(QString, address);
        platform::HostAddresses host;
        if (interface) host.interfaceAddress = kLan;
        if (hostName) host.hostNameAddress = (10u << 24) | 7u;
        // Both facts in one row would leave it unclear which address the expected result relies
        // on.
        if (interface && hostName) QFAIL("one fact per row");
        QCOMPARE(ui::BuildShareAddress(user.toStdString(), share.toStdString(), port, host), address);
    }

    // The address dialog copies the address and switches ShowShareInfo at once.
    void addressDialog() {
        // ShowShareInfo is on, so the "don't show" box starts unchecked.
        config::UpdateCurrentSettings([](config::Settings& s) { s.showShareInfo = 1; });
        ui::ShareAddressDialog dialog(QStringLiteral("ftp://bob:@192.168.1.5/Music"));
        QVERIFY(!Control<QCheckBox>(dialog, "dontShowInfo")->isChecked());
        Click(dialog, "copyButton");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ftp://bob:@192.168.1.5/Music"));
        Control<QCheckBox>(dialog, "dontShowInfo")->click();
        // Clicking the box changes the setting at once; the dialog has no OK for it.
        QCOMPARE(config::CurrentSettings().showShareInfo, std::uint8_t{0});
        // Built with the QR library: a square code with its quiet zone (four
        // light modules of four pixels) and a dark finder pattern corner.
        const QImage code = Control<QLabel>(dialog, "qrCode")->pixmap().toImage();
        if (code.isNull()) QSKIP("built without the QR library");
        QCOMPARE(code.width(), code.height());
        // The 16-pixel quiet zone ends at pixel 15, so pixel 16 is the first dark module of the
        // top-left finder; width - 17 is the last dark pixel of the top-right finder.
        QCOMPARE(code.pixelColor(15, 15), QColor(Qt::white));
        QCOMPARE(code.pixelColor(16, 16), QColor(Qt::black));
        QCOMPARE(code.pixelColor(code.width() - 17, 16), QColor(Qt::black));
    }

    // The editor's checks: what OK allows and what pressing it stores.
    void editorChecks_data() {
        QTest::addColumn<QString>("path");  // "%M" and "%V" stand for the two folders
        QTest::addColumn<QString>("name");  // empty: derived from the path
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QString>("warning");  // empty: accepted
        QTest::addColumn<QString>("storedName");
        // "-" means the name is set to empty; a blank name leaves the derived one.
        QTest::newRow("empty name") << "%V"
                                    << "-" << false << ""
                                    << "";
        // Names are compared without case against the existing Music, so OK stays disabled.
        QTest::newRow("name taken in another case") << "%V"
                                                    << "MUSIC" << false << ""
                                                    << "";
        // A missing folder still enables OK and is refused only on accept.
        QTest::newRow("missing folder") << "%V/missing"
                                        << "Gone" << true << "Folder not exists!"
                                        << "";
        QTest::newRow("already shared") << "%M"
                                        << "Other" << true << "Folder already shared!"
                                        << "";
        // Trailing separators are dropped, and the name comes from the last path component,
        // "video".
        QTest::newRow("trailing separators, name derived") << "%V//"
                                                           << "" << true << ""
                                                           << "video";
        QTest::newRow("name typed") << "%V"
                                    << "Films" << true << ""
                                    << "Films";
    }
    void editorChecks() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, okEnabled);
        QFETCH(QString, warning);
        QFETCH(QString, storedName);
        const int bob = AddBob();
        path.replace(QStringLiteral("%M"), QString::fromStdString(music_))
            .replace(QStringLiteral("%V"), QString::fromStdString(video_));
        // No share is passed, so the editor adds a new share to bob.
        ui::ShareEditor editor(Table(), bob, std::nullopt, LogPath(), Warn());
        // FollowPath comes before SetPath; the derived-name row expects the name to fill in from
        // the path.
        editor.FollowPath();
        editor.SetPath(path);
        if (!name.isEmpty())
            Control<QLineEdit>(editor, "nameEdit")->setText(name == QStringLiteral("-") ? QString() : name);
        QCOMPARE(Control<QPushButton>(editor, "okButton")->isEnabled(), okEnabled);
        // Rows whose OK stays disabled end here.
        if (!okEnabled) return;
        // accept() runs the same checks as pressing OK, without needing the dialog to run modally.
        editor.accept();
        if (!warning.isEmpty()) {
            QCOMPARE(warnings_.size(), std::size_t{1});
            QCOMPARE(warnings_[0].text, warning);
            // A refused share leaves the dialog rejected and bob with only Music.
            QCOMPARE(editor.result(), int(QDialog::Rejected));
            QCOMPARE(SharesOf(bob).size(), std::size_t{1});
            return;
        }
        QVERIFY(warnings_.empty());
        const auto shares = SharesOf(bob);
        QCOMPARE(shares.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(shares[1].name), storedName);
        // The stored path is video_ exactly, without the trailing separators typed.
        QCOMPARE(shares[1].path, video_);
        const auto log = corvane::testing::ReadAccessLog(LogPath());
        QCOMPARE(log.size(), std::size_t{1});
        // One share-changed record for the added share.
        QCOMPARE(log[0].kind, corvane::records::kKindShareChanged);
    }

    // Adding through the page: the editor opens, OK adds and saves, the
    // address shows while ShowShareInfo is on.
    void addFromPage() {
        const int bob = AddBob();
        config::UpdateCurrentSettings([](config::Settings& s) { s.showShareInfo = 1; });
        auto page = OpenPage();
        // Armed before the click; the editor's exec blocks Click until this action presses OK.
        WhenModal(page.get(), [this](QWidget* editor) {
            Control<QLineEdit>(*editor, "pathEdit")->setText(QString::fromStdString(video_));
            Control<QCheckBox>(*editor, "fullControl")->setChecked(true);
            Click(*editor, "okButton");
        });
        Click(*page, "addShareButton");
        QCOMPARE(List(*page).topLevelItemCount(), 2);
        QCOMPARE(List(*page).topLevelItem(1)->text(1), QStringLiteral("video"));
        // fullControl adds kShareFull to the read flag.
        QCOMPARE(SharesOf(bob)[1].flags, accounts::kShareRead | accounts::kShareFull);
        // One address, shown because ShowShareInfo is on.
        QCOMPARE(addresses_, std::vector<QString>{QStringLiteral("ftp://bob:@192.168.1.5/video")});
        // Reloading from the file gives the same shares: the account was saved.
        QVERIFY(Table().SaveAccountAt(bob) == 2);
    }

    // Changing edits a copy: Cancel leaves the share and its date; OK
    // replaces it with the current date. A path kept as it was is accepted.
    void changeOkAndCancel() {
        const int bob = AddBob();
        const platform::SystemTime old{2001, 2, 0, 3, 4, 5, 6, 0};
        // The added date is set to a fixed old value so it can be checked after the change.
        Table().EditAccount(bob, [](accounts::Account& a) { a.shares[0].added = {2001, 2, 0, 3, 4, 5, 6, 0}; });
        const accounts::Share before = SharesOf(bob)[0];
        auto page = OpenPage();
        List(*page).setCurrentItem(List(*page).topLevelItem(0));
        // The date column shows the added date as dd-mm-yyyy.
        QCOMPARE(List(*page).topLevelItem(0)->text(0), QStringLiteral("03-02-2001"));

        // The first opening is cancelled after typing a new name.
        WhenModal(page.get(), [this](QWidget* editor) {
            QCOMPARE(Control<QLineEdit>(*editor, "nameEdit")->text(), QStringLiteral("Music"));
            // The share being changed stays served meanwhile.
            QCOMPARE(SharesOf(1).size(), std::size_t{1});
            Control<QLineEdit>(*editor, "nameEdit")->setText(QStringLiteral("Songs"));
            Click(*editor, "cancelButton");
        });
        Click(*page, "changeShareButton");
        // Cancel leaves the share equal to before, added date included.
        QCOMPARE(SharesOf(bob)[0], before);

        WhenModal(page.get(), [](QWidget* editor) {
            Control<QLineEdit>(*editor, "nameEdit")->setText(QStringLiteral("Songs"));
            Control<QCheckBox>(*editor, "invisibleShare")->setChecked(true);
            Click(*editor, "okButton");
        });
        List(*page).setCurrentItem(List(*page).topLevelItem(0));
        // A double-click opens the editor just like the Change button.
        emit List(*page).itemDoubleClicked(List(*page).topLevelItem(0), 1);
        QVERIFY(warnings_.empty());
        const auto after = SharesOf(bob);
        QCOMPARE(after.size(), std::size_t{1});
        QCOMPARE(after[0].name, std::string("Songs"));
        QCOMPARE(after[0].path, music_);
        QCOMPARE(after[0].flags, accounts::kShareRead | accounts::kShareInvisible);
        // OK replaced the added date with the current one.
        QVERIFY(!(after[0].added == old));
        // No address shows; this test never turns ShowShareInfo on.
        QVERIFY(addresses_.empty());
        QCOMPARE(List(*page).topLevelItem(0)->text(1), QStringLiteral("Songs"));
    }

    // Delete asks nothing, saves the account and writes one kind-51 record.
    void deleteShare() {
        const int bob = AddBob();
        auto page = OpenPage();
        List(*page).setCurrentItem(List(*page).topLevelItem(0));
        Click(*page, "deleteShareButton");
        QCOMPARE(List(*page).topLevelItemCount(), 0);
        QVERIFY(SharesOf(bob).empty());
        // Reloading from the files proves the deletion was saved, not only made in memory.
        Table().LoadAnonymous();
        Table().LoadOtherAccounts();
        const int reloaded = Table().FindAccount("bob");
        QVERIFY(reloaded > 0 && SharesOf(reloaded).empty());
        const auto log = corvane::testing::ReadAccessLog(LogPath());
        QCOMPARE(log.size(), std::size_t{1});
        QCOMPARE(log[0].kind, corvane::records::kKindShareDeleted);
        // The record's path is the share name after a slash; its detail is the folder.
        QCOMPARE(log[0].path, std::string("/Music"));
        QCOMPARE(log[0].detail, music_);
    }

    // Header clicks sort through the account; the header shows key and
    // direction. The four row buttons follow the selection; Statistic opens
    // the selected share's statistics.
    void sortingAndSelection() {
        const int bob = AddBob();
        Table().EditAccount(bob, [this](accounts::Account& a) {
            // Music is dated 2020 and alpha 2021, so date ascending gives Music first.
            a.shares[0].added = {2020, 1, 0, 1, 0, 0, 0, 0};
            accounts::AddShare(a, "alpha", video_, 1);
            a.shares[1].added = {2021, 1, 0, 1, 0, 0, 0, 0};
        });
        auto page = OpenPage();
        QHeaderView* header = List(*page).header();
        const auto names = [&] {
            QStringList out;
            for (int i = 0; i < List(*page).topLevelItemCount(); ++i) out << List(*page).topLevelItem(i)->text(1);
            return out;
        };
        QCOMPARE(names(), QStringList({"Music", "alpha"}));
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        const auto clickHeader = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        // Clicking the sorted column flips the direction: date descending puts alpha first.
        clickHeader(0);
        QCOMPARE(names(), QStringList({"alpha", "Music"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        clickHeader(0);
        QCOMPARE(names(), QStringList({"Music", "alpha"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Name ascending puts alpha before Music, so names compare without case; by byte value "M"
        // would sort first.
        clickHeader(1);
        QCOMPARE(names(), QStringList({"alpha", "Music"}));
        QCOMPARE(header->sortIndicatorSection(), 1);
        // The chosen sort key is kept in the account, not only in the view.
        QCOMPARE(Table().SnapshotAt(bob)->shareSortKey, accounts::kSortByName);

        const char* rowButtons[] = {"changeShareButton", "deleteShareButton", "infoShareButton",
                                    "statisticShareButton"};
        // No row is selected yet, so all four row buttons are off.
        for (const char* name : rowButtons) QVERIFY2(!Control<QPushButton>(*page, name)->isEnabled(), name);
        // After the name sort, row 1 is Music.
        List(*page).setCurrentItem(List(*page).topLevelItem(1));
        for (const char* name : rowButtons) QVERIFY2(Control<QPushButton>(*page, name)->isEnabled(), name);
        Click(*page, "statisticShareButton");
        QCOMPARE(statistics_, std::vector<QString>{QStringLiteral("Music")});
        Click(*page, "infoShareButton");
        QCOMPARE(addresses_, std::vector<QString>{QStringLiteral("ftp://bob:@192.168.1.5/Music")});
        // Clearing the selection turns the buttons off again.
        List(*page).clearSelection();
        for (const char* name : rowButtons) QVERIFY2(!Control<QPushButton>(*page, name)->isEnabled(), name);
    }

    // Users: add, a taken name, change the password (mismatch first), delete.
    void users() {
        auto page = OpenPage();
        auto* selector = Control<QComboBox>(*page, "userSelector");
        // Only anonymous exists, and neither Delete nor Password is enabled for it.
        QCOMPARE(selector->count(), 1);
        QVERIFY(!Control<QPushButton>(*page, "deleteUserButton")->isEnabled());
        QVERIFY(!Control<QPushButton>(*page, "passwordButton")->isEnabled());

        const auto fillUser = [](QWidget* dialog, const QString& name, const QString& password,
                                 const QString& confirmation) {
            QLineEdit* nameEdit = Control<QLineEdit>(*dialog, "userNameEdit");
            nameEdit->clear();
            // keyClicks types each character, so any per-key filtering applies, which setText
            // would bypass.
            QTest::keyClicks(nameEdit, name);
            Control<QLineEdit>(*dialog, "passwordEdit")->setText(password);
            Control<QLineEdit>(*dialog, "confirmationEdit")->setText(confirmation);
            Click(*dialog, "okButton");
        };
        WhenModal(page.get(), [&](QWidget* dialog) {
            // Typed punctuation is swallowed: "b.o b_" gives "bob".
            fillUser(dialog, QStringLiteral("b.o b_"), QStringLiteral("p@ss word!"), QStringLiteral("p@ss word!"));
        });
        Click(*page, "addUserButton");
        QCOMPARE(selector->currentText(), QStringLiteral("bob"));
        QVERIFY(QFile::exists(QString::fromStdString(world_.DataFile("bob.shr"))));
        QCOMPARE(Table().SnapshotOf("bob")->password, std::string("p@ss word!"));
        QVERIFY(Control<QPushButton>(*page, "deleteUserButton")->isEnabled());

        WhenModal(page.get(), [&](QWidget* dialog) {
            // BOB is taken whatever its case. The warning arrives while the dialog is open, then
            // Cancel closes it.
            fillUser(dialog, QStringLiteral("BOB"), QString(), QString());
            QCOMPARE(warnings_.size(), std::size_t{1});
            QCOMPARE(warnings_[0].text, QStringLiteral("This user name is already taken or cannot be used!"));
            Click(*dialog, "cancelButton");
        });
        Click(*page, "addUserButton");
        // Two accounts: anonymous and bob.
        QCOMPARE(Table().Count(), 2);

        warnings_.clear();
        WhenModal(page.get(), [&](QWidget* dialog) {
            // The name cannot be edited when changing a password.
            QVERIFY(!Control<QLineEdit>(*dialog, "userNameEdit")->isEnabled());
            Control<QLineEdit>(*dialog, "passwordEdit")->setText(QStringLiteral("new"));
            // Confirmation is compared with case: "New" does not match "new".
            Control<QLineEdit>(*dialog, "confirmationEdit")->setText(QStringLiteral("New"));
            Click(*dialog, "okButton");
            QCOMPARE(warnings_.size(), std::size_t{1});
            QCOMPARE(warnings_[0].text, QStringLiteral("The password was not correctly confirmed!"));
            Control<QLineEdit>(*dialog, "confirmationEdit")->setText(QStringLiteral("new"));
            Click(*dialog, "okButton");
        });
        Click(*page, "passwordButton");
        QCOMPARE(Table().SnapshotOf("bob")->password, std::string("new"));

        // The ask hook answers no, so nothing is deleted.
        answerYes_ = false;
        Click(*page, "deleteUserButton");
        QCOMPARE(Table().Count(), 2);
        answerYes_ = true;
        Click(*page, "deleteUserButton");
        QCOMPARE(Table().Count(), 1);
        // After deletion the selector falls back to anonymous, and bob's saved file is gone.
        QCOMPARE(selector->currentText(), QStringLiteral("anonymous"));
        QVERIFY(!QFile::exists(QString::fromStdString(world_.DataFile("bob.shr"))));
    }

    // The page and its three dialogs in both languages, for a person to look at.
    void screenshots() {
        const int bob = AddBob();
        // A second share with a Cyrillic name and flags 7, for the screenshots.
        Table().EditAccount(bob, [this](accounts::Account& a) { accounts::AddShare(a, "Видео", video_, 7); });
        for (const char* language : {"Default", "Русский"}) {
            config::SelectLanguage(DesktopWorld::LanguageIndex(language));
            const QString suffix = QString::fromLatin1(std::string(language) == "Default" ? "en" : "ru");
            auto page = OpenPage();
            // Selecting row 1 enables the row buttons in the screenshot.
            List(*page).setCurrentItem(List(*page).topLevelItem(1));
            DesktopWorld::Screenshot(*page, QStringLiteral("shares-page-") + suffix);
            // The editor opens on bob's existing first share.
            ui::ShareEditor editor(Table(), bob, SharesOf(bob)[0], LogPath(), Warn());
            editor.show();
            DesktopWorld::Screenshot(editor, QStringLiteral("share-editor-") + suffix);
            ui::UserDialog user(ui::UserDialogMode::kAddUser, QStringLiteral("alice"), {}, Warn());
            user.show();
            DesktopWorld::Screenshot(user, QStringLiteral("user-dialog-") + suffix);
            ui::ShareAddressDialog address(QStringLiteral("ftp://bob:@192.168.1.5/Music"));
            address.show();
            DesktopWorld::Screenshot(address, QStringLiteral("share-address-") + suffix);
        }
        // Back to language index 0 so later tests see the default language.
        config::SelectLanguage(0);
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(SharesPageTest)
#include "shares_page_test.moc"
