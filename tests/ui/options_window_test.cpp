// The options window on the offscreen platform: the Options page round trip,
// the checks OK makes before it applies anything, Cancel, and screenshots of
// every page in English and Russian.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "config/network.h"
#include "platform/autostart.h"
#include "platform/files.h"
#include "support/file_bytes.h"
#include "ui/desktop_shell.h"
#include "ui/options_window.h"
#include "ui_test_support.h"

using corvane::config::Settings;
using corvane::testing::DesktopWorld;
using corvane::ui::OptionsPageIndex;
using corvane::ui::OptionsWindow;
namespace config = corvane::config;
namespace platform = corvane::platform;

namespace {

// Pairs a check box's object name with a member pointer to the one-byte Settings field it shows.
// The tests find each box by name and read or write its field through the pointer, so this one
// table drives the round trip, the refusal tests and the Cancel tests.
struct SwitchControl {
    const char* objectName;
    std::uint8_t Settings::*field;
};

// Order matters in the round trip: entry i starts as i % 2, so the seven switches start 0, 1, 0,
// 1, 0, 1, 0 and every click must flip a known value. startWithDesktopCheck is left out and
// checked on its own against the autostart entry.
const SwitchControl kSwitches[] = {
    {"showHiddenFilesCheck", &Settings::showHiddenFiles},
    {"showConnectBalloonCheck", &Settings::showConnectBalloon},
    {"showFileBalloonCheck", &Settings::showFileBalloon},
    {"blockAnonymousCheck", &Settings::blockAnonymous},
    {"dropMissingSharesCheck", &Settings::dropMissingShares},
    {"deleteToTrashCheck", &Settings::deleteToTrash},
    {"customGreetingCheck", &Settings::useCustomGreeting},
};

// One call of the warn callback, kept so a test can count warnings and check their wording without
// a message box opening.
struct Warning {
    QString title;
    QString text;
};

}  // namespace

class OptionsWindowTest : public QObject {
    Q_OBJECT

private:
    // Reset in init before every test, so each test starts from the files and settings Reset
    // leaves.
    DesktopWorld world_;
    // Every warning the window reports through its callback. It is cleared in init, so its size
    // counts only the current test's warnings.
    std::vector<Warning> warnings_;

    // Builds a window whose warn callback appends to warnings_ instead of showing a box, fills the
    // language list and shows the Options page. The tests expect ShowOn to load the controls from
    // the current settings, so settings must be set before this call.
    std::unique_ptr<OptionsWindow> OpenWindow() {
        auto window = std::make_unique<OptionsWindow>([this](QWidget*, const QString& title, const QString& text) {
            warnings_.push_back({title, text});
        });
        window->FillLanguages();
        window->ShowOn(OptionsPageIndex::kOptions);
        return window;
    }

    template <typename T>
    static T* Control(OptionsWindow& window, const char* name) {
        // A missing control aborts the whole run through qFatal, so a renamed control fails loudly
        // instead of dereferencing null.
        T* control = window.findChild<T*>(QString::fromLatin1(name));
        if (!control) qFatal("no control %s", name);
        return control;
    }

    static void ClickOk(OptionsWindow& window) {
        // A simulated mouse click, so OK goes through the same signal path as a user's click.
        QTest::mouseClick(Control<QPushButton>(window, "okButton"), Qt::LeftButton);
    }

private slots:
    void init() {
        world_.Reset();
        warnings_.clear();
        // Autostart changes are allowed only while a test runs, and any entry is removed first, so
        // every test starts with no autostart entry. cleanup forbids changes again.
        platform::PermitAutostartChanges(true);
        platform::RemoveAutostartEntry();
    }
    void cleanup() { platform::PermitAutostartChanges(false); }

    // Every control shows its field, and OK stores every control back, saves
    // the file and the autostart entry; the next opening shows the new values.
    void optionsPageRoundTrip() {
        Settings start = config::DefaultSettingsRecord();
        // Switch i gets i % 2, so both states are covered; with seven switches that is three on
        // and four off.
        for (std::size_t i = 0; i < std::size(kSwitches); ++i) start.*kSwitches[i].field = i % 2;
        start.ftpPort = 2121;
        start.maxConnections = 7;
        // Stored with CR LF; the editor is expected to show a bare LF, as checked below.
        config::SetFieldText(start.customGreeting, "Hello\r\nthere");
        config::SetCurrentSettings(start);
        // An existing entry is what makes startWithDesktopCheck start checked.
        QVERIFY(platform::WriteAutostartEntry(platform::ExecutablePath()));
        config::Network network;
        network.listenAddresses = {"127.0.0.1", "::1"};
        network.passivePorts = {50000, 50100};
        // Writes the network file so the listen and passive fields have values to show.
        QVERIFY(config::UpdateNetwork(network, config::NetworkFilePath()));

        auto window = OpenWindow();
        QCOMPARE(window->CurrentPage(), OptionsPageIndex::kOptions);
        QVERIFY(Control<QCheckBox>(*window, "startWithDesktopCheck")->isChecked());
        for (const SwitchControl& s : kSwitches) {
            QCheckBox* box = Control<QCheckBox>(*window, s.objectName);
            QVERIFY2(box->isChecked() == config::On(start.*s.field), s.objectName);
            // Each box is flipped only after its shown value is checked; the stored values must
            // later be the inverse of start.
            box->click();
        }
        QCOMPARE(Control<QLineEdit>(*window, "portEdit")->text(), QStringLiteral("2121"));
        QCOMPARE(Control<QLineEdit>(*window, "maxConnectionsEdit")->text(), QStringLiteral("7"));
        QCOMPARE(Control<QPlainTextEdit>(*window, "customGreetingEdit")->toPlainText(), QStringLiteral("Hello\nthere"));
        // Listen addresses are joined with ", " and the passive range is shown as low-high.
        QCOMPARE(Control<QLineEdit>(*window, "listenAddressesEdit")->text(), QStringLiteral("127.0.0.1, ::1"));
        QCOMPARE(Control<QLineEdit>(*window, "passivePortsEdit")->text(), QStringLiteral("50000-50100"));
        QCOMPARE(Control<QLineEdit>(*window, "passiveAddressEdit")->text(), QString());

        Control<QCheckBox>(*window, "startWithDesktopCheck")->click();
        Control<QLineEdit>(*window, "portEdit")->setText(QStringLiteral("2200"));
        // The spaces around 9 are accepted and stored as 9, so OK trims the number before it
        // parses it.
        Control<QLineEdit>(*window, "maxConnectionsEdit")->setText(QStringLiteral(" 9 "));
        Control<QPlainTextEdit>(*window, "customGreetingEdit")->setPlainText(QStringLiteral("Hi\nall"));
        // An emptied listen field stores an empty list, which matches the default in chosen below.
        Control<QLineEdit>(*window, "listenAddressesEdit")->clear();
        // Spaces around the dash of a range are accepted.
        Control<QLineEdit>(*window, "passivePortsEdit")->setText(QStringLiteral("40000 - 40009"));
        Control<QLineEdit>(*window, "passiveAddressEdit")->setText(QStringLiteral("203.0.113.7"));
        ClickOk(*window);

        QVERIFY(warnings_.empty());
        // chosen is a default Network with only the passive range and address set, so the cleared
        // listen list must compare equal to the default.
        config::Network chosen;
        chosen.passivePorts = {40000, 40009};
        chosen.passiveAddress = "203.0.113.7";
        QVERIFY(config::CurrentNetwork() == chosen);
        // The network file must match NetworkIniText of the same value byte for byte.
        QCOMPARE(corvane::testing::ReadFile(config::NetworkFilePath()), config::NetworkIniText(chosen));
        QVERIFY(!window->isVisible());
        const Settings stored = config::CurrentSettings();
        // Every switch now holds the opposite of its start: a 0 became 1 and a 1 became 0.
        for (const SwitchControl& s : kSwitches) QVERIFY2(stored.*s.field == (start.*s.field ? 0 : 1), s.objectName);
        QCOMPARE(stored.startWithDesktop, std::uint8_t{0});
        QCOMPARE(stored.ftpPort, 2200);
        QCOMPARE(stored.maxConnections, 9);
        // The LF typed in the editor is stored back as CR LF.
        QCOMPARE(config::FieldText(stored.customGreeting), std::string("Hi\r\nall"));
        QCOMPARE(config::FieldText(stored.languageName), std::string("Default"));
        // Unchecking startWithDesktop removes the entry file at once on OK.
        QVERIFY(!platform::FileExists(world_.AutostartEntry()));
        const config::SettingsBytes bytes = config::ToBytes(stored);
        // The settings file must be exactly the ToBytes image of what is now current.
        QCOMPARE(corvane::testing::ReadFile(config::SettingsFilePath()),
                 std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

        // Checking the box again writes the entry again.
        window->ShowOn(OptionsPageIndex::kOptions);
        for (const SwitchControl& s : kSwitches) {
            // Reopening shows the stored values, not those from the first opening.
            QVERIFY2(Control<QCheckBox>(*window, s.objectName)->isChecked() == config::On(stored.*s.field),
                     s.objectName);
        }
        QCOMPARE(Control<QLineEdit>(*window, "portEdit")->text(), QStringLiteral("2200"));
        Control<QCheckBox>(*window, "startWithDesktopCheck")->click();
        ClickOk(*window);
        // Re-checking the box and pressing OK writes the entry for the executable again.
        QVERIFY(platform::AutostartEntryNames(platform::ExecutablePath()));
        QCOMPARE(config::CurrentSettings().startWithDesktop, std::uint8_t{1});
    }

    // A bad field is named with its value and focused; the window stays open
    // and nothing, not even a switch changed before it, is applied or saved.
    void okRefusesBadFields_data() {
        // The columns are the control's object name, the text typed into it, and the start of the
        // expected warning, which names the field by its label.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("port zero") << "portEdit"
                                   << "0"
                                   << "Use port";
        QTest::newRow("port too big") << "portEdit"
                                      << "65536"
                                      << "Use port";
        QTest::newRow("port not a number") << "portEdit"
                                           << "21a"
                                           << "Use port";
        QTest::newRow("port empty") << "portEdit"
                                    << ""
                                    << "Use port";
        QTest::newRow("limit zero") << "maxConnectionsEdit"
                                    << "0"
                                    << "Max connections";
        QTest::newRow("limit negative") << "maxConnectionsEdit"
                                        << "-5"
                                        << "Max connections";
        QTest::newRow("limit too big") << "maxConnectionsEdit"
                                       << "10001"
                                       << "Max connections";
        // The first address is valid, yet one name in the list refuses the whole field.
        QTest::newRow("listen on a name") << "listenAddressesEdit"
                                          << "::1, localhost"
                                          << "Listen on";
        QTest::newRow("passive ports reversed") << "passivePortsEdit"
                                                << "50100-50000"
                                                << "Passive ports";
        // A single port is refused; the field needs both ends of a range.
        QTest::newRow("passive port alone") << "passivePortsEdit"
                                            << "50000"
                                            << "Passive ports";
        // Only an IPv4 address is taken for PASV replies.
        QTest::newRow("passive address IPv6") << "passiveAddressEdit"
                                              << "::1"
                                              << "Address in PASV replies";
        // 512 two-byte letters: 1024 bytes in UTF-8, one more than the field holds.
        QTest::newRow("greeting 1024 bytes")
            << "customGreetingEdit" << QString(512, QChar(0x0439)) << "Use custom greeting message";
        // A line break is stored as two bytes.
        QTest::newRow("greeting with a break")
            << "customGreetingEdit" << QString(1021, QLatin1Char('a')) + QStringLiteral("\nb")
            << "Use custom greeting message";
    }
    void okRefusesBadFields() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, named);
        // Taken before the window opens, so any change OK applied would show as a difference.
        const Settings before = config::CurrentSettings();
        auto window = OpenWindow();
        // Two switches change before the bad field, so the test also proves a switch change is
        // dropped when OK refuses.
        Control<QCheckBox>(*window, "customGreetingCheck")->setChecked(true);
        Control<QCheckBox>(*window, "blockAnonymousCheck")->click();
        // Looked up as QWidget so one row type covers line edits and the plain-text greeting;
        // exactly one of the casts below matches.
        QWidget* field = Control<QWidget>(*window, control.toLatin1().constData());
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setText(text);
        if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) edit->setPlainText(text);
        ClickOk(*window);

        // Exactly one warning: OK stops at the first bad field it finds.
        QCOMPARE(warnings_.size(), std::size_t{1});
        QVERIFY2(warnings_[0].text.startsWith(named), qPrintable(warnings_[0].text));
        // Only line edits are checked for the quoted value; the greeting rows check the field's
        // name alone.
        if (qobject_cast<QLineEdit*>(field))
            QVERIFY(warnings_[0].text.contains(QLatin1Char('"') + text + QLatin1Char('"')));
        // Focus moves to the refused field so the user can correct it at once.
        QCOMPARE(window->focusWidget(), field);
        QVERIFY(window->isVisible());
        QVERIFY(config::CurrentSettings() == before);
        // With init having reset the world, the two files staying absent shows OK wrote neither.
        QVERIFY(!platform::FileExists(config::SettingsFilePath()));
        QVERIFY(!platform::FileExists(config::NetworkFilePath()));
        QVERIFY(config::CurrentNetwork() == config::Network{});
    }

    // The largest values each field takes pass.
    void okTakesBoundaryValues() {
        auto window = OpenWindow();
        // 65535 is the highest port, one below the refused 65536.
        Control<QLineEdit>(*window, "portEdit")->setText(QStringLiteral("65535"));
        // 10000 is the highest limit, one below the refused 10001.
        Control<QLineEdit>(*window, "maxConnectionsEdit")->setText(QStringLiteral("10000"));
        // 1023 one-byte letters fill the greeting; the 1024-byte rows above are refused.
        Control<QPlainTextEdit>(*window, "customGreetingEdit")->setPlainText(QString(1023, QLatin1Char('g')));
        ClickOk(*window);
        QVERIFY(warnings_.empty());
        QCOMPARE(config::CurrentSettings().ftpPort, 65535);
        QCOMPARE(config::CurrentSettings().maxConnections, 10000);
        QCOMPARE(config::FieldText(config::CurrentSettings().customGreeting).size(), std::size_t{1023});
    }

    // Cancel, Esc and the close box hide the window and store nothing.
    void cancelStoresNothing_data() {
        // how picks the way out: 0 clicks Cancel, 1 presses Esc in the port field, 2 calls
        // close().
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelStoresNothing() {
        QFETCH(int, how);
        // The entry exists first, so the unchecked startWithDesktop box must not remove it.
        QVERIFY(platform::WriteAutostartEntry(platform::ExecutablePath()));
        const Settings before = config::CurrentSettings();
        auto window = OpenWindow();
        // Every switch and the autostart box are flipped and fields typed, so anything applied
        // would show in the checks below.
        for (const SwitchControl& s : kSwitches) Control<QCheckBox>(*window, s.objectName)->click();
        Control<QCheckBox>(*window, "startWithDesktopCheck")->click();
        Control<QLineEdit>(*window, "portEdit")->setText(QStringLiteral("2121"));
        Control<QPlainTextEdit>(*window, "customGreetingEdit")->setPlainText(QStringLiteral("typed"));
        if (how == 0) QTest::mouseClick(Control<QPushButton>(*window, "cancelButton"), Qt::LeftButton);
        // Esc is sent to a line edit, so it must reach the window through the edit.
        if (how == 1) QTest::keyClick(Control<QLineEdit>(*window, "portEdit"), Qt::Key_Escape);
        if (how == 2) window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(config::CurrentSettings() == before);
        QVERIFY(!platform::FileExists(config::SettingsFilePath()));
        QVERIFY(!platform::FileExists(config::NetworkFilePath()));
        QVERIFY(config::CurrentNetwork() == config::Network{});
        // The autostart entry is still there, so the unchecked box was not applied.
        QVERIFY(platform::AutostartEntryNames(platform::ExecutablePath()));
        // The next opening shows what is stored, not what was typed.
        window->ShowOn(OptionsPageIndex::kOptions);
        // 21 and this greeting are what Reset leaves, since nothing typed was stored.
        QCOMPARE(Control<QLineEdit>(*window, "portEdit")->text(), QStringLiteral("21"));
        QCOMPARE(Control<QPlainTextEdit>(*window, "customGreetingEdit")->toPlainText(),
                 QStringLiteral("Corvane FTP Server PRO ready v2.16"));
        QVERIFY(Control<QCheckBox>(*window, "startWithDesktopCheck")->isChecked());
    }

    // Every page in both languages, for a person to look at; the page list
    // must show every caption whole.
    void screenshots() {
        for (const char* language : {"Default", "Русский"}) {
            // Each language is selected by the index DesktopWorld gives for its name.
            config::SelectLanguage(DesktopWorld::LanguageIndex(language));
            auto window = OpenWindow();
            // Applies the selected language's captions to the open window.
            window->ApplyLanguageTexts();
            auto* list = Control<QListWidget>(*window, "pageList");
            const QString suffix = QString::fromLatin1(std::string(language) == "Default" ? "en" : "ru");
            // The four pages are 0 to 3, cast to OptionsPageIndex.
            for (int page = 0; page < 4; ++page) {
                window->ShowOn(static_cast<OptionsPageIndex>(page));
                // An item no wider than the viewport means its caption fits whole without being
                // cut.
                QVERIFY(list->visualItemRect(list->item(page)).width() <= list->viewport()->width());
                DesktopWorld::Screenshot(*window, QStringLiteral("options-window-%1-page%2").arg(suffix).arg(page));
            }
            // The message for a bad field, as the desktop shows it.
            window->ShowOn(OptionsPageIndex::kOptions);
            // 65536 is one above the highest port, so OK reports a warning; the last one is then
            // shown in a real WarningBox for the screenshot.
            Control<QLineEdit>(*window, "portEdit")->setText(QStringLiteral("65536"));
            ClickOk(*window);
            QVERIFY(!warnings_.empty());
            auto box = corvane::ui::WarningBox(window.get(), warnings_.back().title, warnings_.back().text);
            box->show();
            DesktopWorld::Screenshot(*box, QStringLiteral("field-problem-") + suffix);
        }
        // Back to language index 0 so the test that follows sees the default language.
        config::SelectLanguage(0);
    }

    // The program's icon is drawn from its SVG at tray sizes (an empty icon
    // means the SVG support is missing), shown on a light and a dark panel.
    void programIconAtTraySizes() {
        const QIcon icon = corvane::ui::ProgramIcon();
        QWidget panels;
        // Four 40-pixel cells across, one per size, and two rows, one per background.
        panels.resize(4 * 40, 2 * 40);
        QPixmap picture(panels.size());
        QPainter painter(&picture);
        // One light and one dark background, to show the icon on both kinds of panel.
        const QColor backgrounds[] = {QColor(0xf0, 0xf0, 0xf0), QColor(0x20, 0x20, 0x20)};
        for (int row = 0; row < 2; ++row) {
            painter.fillRect(0, row * 40, picture.width(), 40, backgrounds[row]);
            int column = 0;
            // Each pixmap is centred in its cell: a 22-pixel icon sits (40 - 22) / 2 = 9 pixels
            // in.
            for (const int size : {16, 22, 24, 32}) {
                const QPixmap pixmap = icon.pixmap(size, size);
                QVERIFY(!pixmap.isNull());
                // The centre pixel must be fully opaque, so the icon drew something and not an
                // empty image.
                QCOMPARE(pixmap.toImage().pixelColor(size / 2, size / 2).alpha(), 255);
                painter.drawPixmap(column * 40 + (40 - size) / 2, row * 40 + (40 - size) / 2, pixmap);
                ++column;
            }
        }
        painter.end();
        const char* folder = std::getenv("CORVANE_SCREENSHOTS");
        // Saved only when CORVANE_SCREENSHOTS names a folder; otherwise the picture is built and
        // dropped.
        if (folder && *folder) picture.save(QString::fromLocal8Bit(folder) + QStringLiteral("/program-icon.png"));
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(OptionsWindowTest)
#include "options_window_test.moc"
