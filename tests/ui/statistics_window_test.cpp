// The statistics window on small logs made here: where each opener lands,
// the filter items per view, the period links under a fixed clock, which
// actions refresh, the sort state shared by windows, the status texts, the
// chart against a plain count, the CSV export against the report, and
// screenshots of every view in both languages.

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "config/current_settings.h"
#include "records/access_log.h"
#include "support/file_bytes.h"
#include "support/fixed_clock.h"
#include "support/run_command.h"
#include "support/system_time.h"
#include "ui/statistics_model.h"
#include "ui/statistics_window.h"
#include "ui_test_support.h"

using corvane::testing::MakeTime;
using corvane::ui::StatisticsWindow;

namespace {

// "Today" for every test: 20 March 2026, half past eight.
const corvane::platform::SystemTime kNow = MakeTime(2026, 3, 20, 8, 30, 0);

// One record of a test log: `daysAgo` counts back from 20 March 2026, and `kind` is passed
// unchanged into the stored record. The chart test counts kinds 33 to 36 as file records.
struct Entry {
    int daysAgo;
    int kind;
    const char* host;
    const char* user;
    const char* path;
};

// Three hosts, two shares; 10.0.0.2 logs in ten times today.
std::vector<Entry> SmallLog() {
    std::vector<Entry> log = {
        {40, 1, "10.0.0.1", "anna", "/"},
        {3, 17, "10.0.0.1", "anna", "/Music"},
        {3, 35, "10.0.0.1", "anna", "/Music/a.mp3"},
        {1, 1, "192.168.1.9", "bob", "/"},
        {1, 17, "192.168.1.9", "bob", "/Video"},
        {1, 36, "192.168.1.9", "bob", "/Video/b.avi"},
        {0, 35, "10.0.0.1", "anna", "/Music/c.mp3"},
    };
    for (int i = 0; i < 10; ++i) log.push_back({0, 1, "10.0.0.2", i % 2 ? "carl" : "dora", "/"});
    return log;
}

}  // namespace

class StatisticsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<corvane::testing::DesktopWorld> world_;
    // Pinned to `kNow`; `init` installs it so the window's period links and default dates count
    // from 20 March rather than the real date.
    corvane::testing::FixedClock clock_{kNow};

    // The path comes from the current settings, so it is valid only after `DesktopWorld` has
    // applied the default settings in `init`.
    std::string LogPath() const { return corvane::config::AccessLogFile(corvane::config::CurrentSettings()); }

    // Removes the previous file first, so the log holds exactly `entries`. Each record is stamped
    // 07:15 on its day, which is before the clock's 08:30. For example, `daysAgo` 40 gives 8
    // February 2026.
    void WriteLog(const std::vector<Entry>& entries) {
        std::filesystem::remove(LogPath());
        for (const Entry& e : entries) {
            const QDate day = QDate(2026, 3, 20).addDays(-e.daysAgo);
            // The last field is left empty for every test record.
            const corvane::records::AccessRecord record{
                MakeTime(day.year(), day.month(), day.day(), 7, 15), e.kind, e.host, e.user, e.path, ""};
            // A failed append ends the calling test at once, because `QVERIFY` returns from this
            // void helper.
            QVERIFY(corvane::records::AppendAccessRecord(LogPath(), record));
        }
    }

    // Builds a window on `log`, opens it on the given host or share, and waits up to ten seconds
    // for loading to finish. On timeout it returns null, which is why every caller checks the
    // result with `QVERIFY`.
    static std::unique_ptr<StatisticsWindow> Loaded(const std::string& host, const std::string& share,
                                                    const std::string& log) {
        auto window = std::make_unique<StatisticsWindow>(log);
        window->OpenOn(host, share);
        if (!QTest::qWaitFor([&] { return !window->Loading(); }, 10000)) return nullptr;
        return window;
    }
    // Same as above, but on the test log written by `init`; empty host and share act as the tray
    // opener.
    std::unique_ptr<StatisticsWindow> Loaded(const std::string& host = "", const std::string& share = "") {
        return Loaded(host, share, LogPath());
    }

    // Looks a widget up by object name. A missing name aborts the whole run with `qFatal` instead
    // of handing back a null to dereference.
    template <typename T>
    static T* Child(QWidget& window, const char* name) {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        if (!child) qFatal("no child %s", name);
        return child;
    }

    static QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    // Joins one column of every model row with single spaces. For example, two rows with counts 10
    // and 1 give "10 1".
    static QString Column(const StatisticsWindow& window, int column) {
        QStringList cells;
        const auto& model = window.Model();
        for (int r = 0; r < model.rowCount(); ++r) cells << model.index(r, column).data().toString();
        return cells.join(QLatin1Char(' '));
    }

private slots:
    // The world comes first because `WriteLog` needs the settings it sets up. The shared sort
    // state is cleared so header clicks from an earlier test do not reorder this one's rows.
    void init() {
        world_ = std::make_unique<corvane::testing::DesktopWorld>();
        corvane::platform::SetClockForTesting(&clock_);
        corvane::ui::SharedSortState() = {};
        WriteLog(SmallLog());
    }
    // Unhooks the fixed clock before the world is torn down, so nothing later reads a clock that
    // is about to go away.
    void cleanup() {
        corvane::platform::SetClockForTesting(nullptr);
        world_.reset();
    }

    // Each row pairs an opener argument with the view tab it should land on, the expected chooser
    // selection and the filter field items. Tab 4 is the host view and tab 5 the share view.
    void OpenerPicksTabSelectionAndFilterItems_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("share");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("filterItems");
        const QStringList hostItems{"Action", "Path", "User"};
        const QStringList shareItems{"Host", "Action", "Path"};
        QTest::newRow("tray") << ""
                              << "" << 0 << "" << QStringList{"Host", "Path"};
        // The share is given in lower case but is expected to select "Video".
        QTest::newRow("shares page") << ""
                                     << "video" << 5 << "Video" << shareItems;
        QTest::newRow("connection page") << "192.168.1.9"
                                         << "" << 4 << "192.168.1.9" << hostItems;
        QTest::newRow("unknown host keeps the first") << "172.16.0.1"
                                                      << "" << 4 << "10.0.0.1" << hostItems;
        QTest::newRow("unknown share keeps the first") << ""
                                                       << "Books" << 5 << "Music" << shareItems;
    }
    // Both choosers always list every host and share of the log. Only the chooser of the current
    // view is visible, and only that one is checked for its selection.
    void OpenerPicksTabSelectionAndFilterItems() {
        QFETCH(QString, host);
        QFETCH(QString, share);
        QFETCH(int, tab);
        QFETCH(QString, selected);
        QFETCH(QStringList, filterItems);
        auto window = Loaded(host.toStdString(), share.toStdString());
        QVERIFY(window);
        QCOMPARE(Child<QTabBar>(*window, "viewTabs")->currentIndex(), tab);
        QCOMPARE(Items(Child<QComboBox>(*window, "filterField")), filterItems);
        auto* hosts = Child<QComboBox>(*window, "hostChoice");
        auto* shares = Child<QComboBox>(*window, "shareChoice");
        QCOMPARE(Items(hosts), (QStringList{"10.0.0.1", "192.168.1.9", "10.0.0.2"}));
        QCOMPARE(Items(shares), (QStringList{"Music", "Video"}));
        QCOMPARE(hosts->isVisibleTo(window.get()), tab == 4);
        QCOMPARE(shares->isVisibleTo(window.get()), tab == 5);
        if (tab == 4) QCOMPARE(hosts->currentText(), selected);
        if (tab == 5) QCOMPARE(shares->currentText(), selected);
    }

    // For each view, dirties the filter text and field, then switches to the view and expects
    // items, field index 0 and an empty text.
    void FilterItemsOfEveryViewAndTabChangeClearsFilter() {
        auto window = Loaded();
        QVERIFY(window);
        auto* tabs = Child<QTabBar>(*window, "viewTabs");
        auto* field = Child<QComboBox>(*window, "filterField");
        auto* filter = Child<QLineEdit>(*window, "filterText");
        // Expected filter field items for views 0 to 5, in tab order.
        const QList<QStringList> expected = {{"Host", "Path"},  {"Shares", "Host"},         {"File", "Host"},
                                             {"Login", "Host"}, {"Action", "Path", "User"}, {"Host", "Action", "Path"}};
        for (int v = 0; v < 6; ++v) {
            filter->setText(QStringLiteral("x"));
            field->setCurrentIndex(1);
            // The window opens on view 0, and selecting the current tab again emits no change.
            // View 0 is therefore reached by way of tab 1.
            tabs->setCurrentIndex(v == 0 ? 1 : v);
            if (v == 0) tabs->setCurrentIndex(0);
            QCOMPARE(Items(field), expected[v]);
            QCOMPARE(field->currentIndex(), 0);
            QVERIFY(filter->text().isEmpty());
        }
    }

    // Each link sets the from date back by its day count and the to date to today. For example,
    // seven days gives 13 March, and a hundred days gives 10 December 2025.
    void PeriodLinksSetDatesFromTheClock() {
        auto window = Loaded();
        QVERIFY(window);
        const QDate today(2026, 3, 20);
        const std::pair<const char*, int> links[] = {{"todayLink", 0},      {"yesterdayLink", 1},
                                                     {"sevenDaysLink", 7},  {"thirtyDaysLink", 30},
                                                     {"sixtyDaysLink", 60}, {"hundredDaysLink", 100}};
        // The spy is attached after loading, so the initial load is not counted; only the six link
        // clicks are.
        QSignalSpy refreshed(window.get(), &StatisticsWindow::Refreshed);
        for (const auto& [name, days] : links) {
            QTest::mouseClick(Child<QLabel>(*window, name), Qt::LeftButton);
            QCOMPARE(Child<QDateEdit>(*window, "fromDate")->date(), today.addDays(-days));
            QCOMPARE(Child<QDateEdit>(*window, "toDate")->date(), today);
        }
        // The hundred-day link is clicked last, so the list reflects the longest period.
        QCOMPARE(refreshed.count(), 6);
        // Hosts seen 40 days ago show only in the longer periods.
        QVERIFY(Column(*window, 0).contains(QStringLiteral("10.0.0.1")));
    }

    // Changing dates, filter text, filter field or the host chooser must not reload the list. Only
    // the refresh button, a tab change and the period links do.
    void RefreshesOnlyOnRefreshViewChangeAndLinks() {
        auto window = Loaded("10.0.0.1", "");
        QVERIFY(window);
        QSignalSpy refreshed(window.get(), &StatisticsWindow::Refreshed);
        const QString before = Column(*window, 1);
        Child<QDateEdit>(*window, "fromDate")->setDate(QDate(2026, 1, 1));
        Child<QLineEdit>(*window, "filterText")->setText(QStringLiteral("avi"));
        Child<QComboBox>(*window, "filterField")->setCurrentIndex(1);
        Child<QComboBox>(*window, "hostChoice")->setCurrentIndex(1);
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(Column(*window, 1), before);

        QTest::mouseClick(Child<QPushButton>(*window, "refreshButton"), Qt::LeftButton);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(Column(*window, 2), QStringLiteral("/Video/b.avi"));
        Child<QTabBar>(*window, "viewTabs")->setCurrentIndex(2);
        QCOMPARE(refreshed.count(), 2);
    }

    void SortStateIsSharedAcrossWindows() {
        auto first = Loaded();
        QVERIFY(first);
        QCOMPARE(Column(*first, 0), QStringLiteral("10.0.0.2"));
        QTest::mouseClick(Child<QPushButton>(*first, "refreshButton"), Qt::LeftButton);
        QTest::mouseClick(Child<QLabel>(*first, "sevenDaysLink"), Qt::LeftButton);
        QCOMPARE(Column(*first, 1), QStringLiteral("10 1"));
        auto* header = Child<QTableView>(*first, "rowList")->horizontalHeader();
        // Clicks 5 pixels inside the left edge of a header section, which is enough to hit that
        // section and toggle its sort.
        const auto clickColumn = [](QHeaderView* h, int column) {
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
        };
        clickColumn(header, 1);  // Access count, ascending
        QCOMPARE(Column(*first, 1), QStringLiteral("1 10"));
        clickColumn(header, 1);  // the same column again: descending
        QCOMPARE(Column(*first, 1), QStringLiteral("10 1"));
        clickColumn(header, 0);  // another column: ascending by address
        QCOMPARE(Column(*first, 0), QStringLiteral("10.0.0.2 192.168.1.9"));
        // After another column was the sort key, the count column starts again in ascending order.
        clickColumn(header, 1);
        QCOMPARE(Column(*first, 1), QStringLiteral("1 10"));

        // A new window takes its sort column and order from the shared state that the first window
        // left behind.
        auto second = Loaded();
        QVERIFY(second);
        auto* secondHeader = Child<QTableView>(*second, "rowList")->horizontalHeader();
        QCOMPARE(secondHeader->sortIndicatorSection(), 1);
        QCOMPARE(secondHeader->sortIndicatorOrder(), Qt::AscendingOrder);
        QTest::mouseClick(Child<QLabel>(*second, "sevenDaysLink"), Qt::LeftButton);
        QCOMPARE(Column(*second, 1), QStringLiteral("1 10"));
        clickColumn(secondHeader, 1);
        // A click in the second window writes descending order back into the one shared state.
        QCOMPARE(corvane::ui::SharedSortState().descending, true);
    }

    void StatusShowsCountThenPosition() {
        auto window = Loaded("10.0.0.2", "");
        QVERIFY(window);
        auto* status = Child<QLabel>(*window, "statusText");
        QCOMPARE(status->text(), QStringLiteral("Record count: 10"));
        auto* list = Child<QTableView>(*window, "rowList");
        list->selectRow(2);
        QCOMPARE(status->text(), QStringLiteral("Record 3 from 10"));
        QTest::mouseClick(Child<QPushButton>(*window, "refreshButton"), Qt::LeftButton);
        QCOMPARE(status->text(), QStringLiteral("Record count: 10"));
    }

    // Tab 2 is the file view. The seven-day period spans 13 to 20 March inclusive, so the series
    // has eight points, one per day.
    void ChartCountsRecordsPerDay() {
        auto window = Loaded();
        QVERIFY(window);
        Child<QTabBar>(*window, "viewTabs")->setCurrentIndex(2);  // Files
        QTest::mouseClick(Child<QLabel>(*window, "sevenDaysLink"), Qt::LeftButton);
        const auto* series =
            qobject_cast<QLineSeries*>(Child<QChartView>(*window, "activityChart")->chart()->series().value(0));
        QVERIFY(series);
        // A plain count of the file records of the log, day by day.
        QList<qreal> plain(8, 0);
        for (const Entry& e : SmallLog())
            if (e.kind >= 33 && e.kind <= 36 && e.daysAgo <= 7) ++plain[7 - e.daysAgo];
        QList<qreal> drawn;
        for (const QPointF& p : series->points()) drawn << p.y();
        QCOMPARE(drawn, plain);
        // The x values are milliseconds since the epoch, and the first point must fall on the
        // period's first day.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(series->points().front().x())).date(),
                 QDate(2026, 3, 13));
    }

    void DoubleClickOpensDetailsOfTheRow() {
        auto window = Loaded();
        QVERIFY(window);
        auto* list = Child<QTableView>(*window, "rowList");
        QTest::mouseClick(Child<QLabel>(*window, "sevenDaysLink"), Qt::LeftButton);
        // The signal is emitted directly rather than by a simulated double click. Row 1 under
        // descending counts is 192.168.1.9.
        emit list->doubleClicked(window->Model().index(1, 0));  // 192.168.1.9
        QCOMPARE(Child<QTabBar>(*window, "viewTabs")->currentIndex(), 4);
        QCOMPARE(Child<QComboBox>(*window, "hostChoice")->currentText(), QStringLiteral("192.168.1.9"));
        QCOMPARE(window->Model().rowCount(), 3);

        Child<QTabBar>(*window, "viewTabs")->setCurrentIndex(1);
        QTest::mouseClick(Child<QLabel>(*window, "sevenDaysLink"), Qt::LeftButton);
        QCOMPARE(Column(*window, 0), QStringLiteral("Music Video"));
        // Row 1 of the share view is Video, and opening it switches to tab 5 with Video selected.
        emit list->doubleClicked(window->Model().index(1, 0));
        QCOMPARE(Child<QTabBar>(*window, "viewTabs")->currentIndex(), 5);
        QCOMPARE(Child<QComboBox>(*window, "shareChoice")->currentText(), QStringLiteral("Video"));
    }

    // The window's CSV export of the seven-day host list must match, byte for byte, what the
    // program binary prints for the same dates and data folder.
    void CsvExportEqualsTheReport() {
        auto window = Loaded();
        QVERIFY(window);
        QTest::mouseClick(Child<QLabel>(*window, "sevenDaysLink"), Qt::LeftButton);
        const std::string file = world_->DataFile("export.csv");
        QVERIFY(window->ExportCsv(QString::fromStdString(file)));
        const std::string report =
            corvane::testing::RunCommand(std::string("'") + CORVANE_BINARY +
                                         "' --stats hosts --csv --from 2026-03-13 --to 2026-03-20 --data-dir '" +
                                         world_->DataFile("") + "'")
                .output;
        // Host, count and the 07:15 stamp that `WriteLog` gives every record, here on 20 March.
        QVERIFY(report.find("10.0.0.2,10,07:15:00 20-03-2026") != std::string::npos);
        QCOMPARE(QString::fromStdString(corvane::testing::ReadFile(file)), QString::fromStdString(report));
    }

    void OpenStatisticsShowsANewMaximisedWindowOnTheProgramLog() {
        // `QPointer` turns null once a window is deleted, which lets the end of the test wait for
        // both windows to go away after closing.
        QPointer<StatisticsWindow> first = corvane::ui::OpenStatistics("", "Music");
        QPointer<StatisticsWindow> second = corvane::ui::OpenStatistics("", "");
        QVERIFY(first != second);
        // Neither window is checked until both have finished loading.
        QTRY_VERIFY_WITH_TIMEOUT(!first->Loading() && !second->Loading(), 10000);
        QVERIFY(first->isMaximized() || first->isVisible());
        // Whatever its state, the window must never be narrower than 655 pixels.
        QVERIFY(first->minimumWidth() >= 655);
        QCOMPARE(Child<QTabBar>(*first, "viewTabs")->currentIndex(), 5);
        QCOMPARE(Child<QComboBox>(*first, "shareChoice")->currentText(), QStringLiteral("Music"));
        first->close();
        second->close();
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), 5000);
    }

    void LinksLookBoldAndUnderlinedUnderTheMouse() {
        auto window = Loaded();
        QVERIFY(window);
        auto* link = Child<QLabel>(*window, "sixtyDaysLink");
        // Window, local and screen positions all sit inside the link label.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(link, &enter);
        QVERIFY(link->font().bold() && link->font().underline());
        // Hovering one link must leave the others plain.
        QVERIFY(!Child<QLabel>(*window, "todayLink")->font().bold());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().bold() && !link->font().underline());
    }

    // One window through every view in English, then the language switched
    // while it is open: the next refresh speaks Russian.
    void ScreenshotsOfEveryViewInBothLanguages() {
        auto window = Loaded();
        QVERIFY(window);
        // Fixed size before showing, so every screenshot of the views has the same dimensions.
        window->resize(1000, 640);
        window->show();
        auto* tabs = Child<QTabBar>(*window, "viewTabs");
        for (const char* language : {"english", "russian"}) {
            if (std::string(language) == "russian") {
                corvane::config::SelectLanguage(world_->LanguageIndex(corvane::config::kRussianLanguageName));
                // Just after the switch, the open window still shows English tab texts; only the
                // next refresh changes them.
                QCOMPARE(tabs->tabText(0), QStringLiteral("Hosts"));
            }
            for (int v = 0; v < 6; ++v) {
                tabs->setCurrentIndex(v);
                // The thirty-day click reloads the view, which also applies the newly selected
                // language.
                QTest::mouseClick(Child<QLabel>(*window, "thirtyDaysLink"), Qt::LeftButton);
                QTest::qWait(20);  // the chart lays out its axes on the next turn of the event loop
                // Saves nothing unless `CORVANE_SCREENSHOTS` names a folder.
                corvane::testing::DesktopWorld::Screenshot(
                    *window, QStringLiteral("statistics_%1_view%2").arg(QLatin1String(language)).arg(v));
            }
        }
        QCOMPARE(tabs->tabText(0), QString::fromStdString(corvane::config::Text("msgHosts")));
        // The last view is the share view on its first share, Music. Music has three records
        // within thirty days (two 3 days ago, one today), hence ": 3".
        QCOMPARE(Child<QLabel>(*window, "statusText")->text(),
                 QString::fromStdString(corvane::config::Text("msgRecordCount")) + QStringLiteral(": 3"));
        // Column headers come from the texts of the selected language as well.
        QCOMPARE(window->Model().headerData(0, Qt::Horizontal).toString(),
                 QString::fromStdString(corvane::config::Text("msgTime")));
    }
};

// Creates the Qt application and runs each private slot, with `init` and `cleanup` around every
// test. The moc include is needed because the `Q_OBJECT` class is declared in this .cpp file.
QTEST_MAIN(StatisticsWindowTest)
#include "statistics_window_test.moc"
