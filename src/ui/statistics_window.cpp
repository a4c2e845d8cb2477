/*
 * Builds the statistics window and drives it. The constructor lays out the controls, sets both
 * dates to today and starts a loader thread that fills a fresh Statistics object from the log
 * path. When loading ends, TakeLoaded installs that object, fills the host and share selectors,
 * refreshes once and starts a ranker thread. Refresh gathers view, period, filter and selectors
 * into RefreshInputs, gives the resulting rows to the model, then sizes the columns, redraws the
 * chart and sets the status. The model's rows must be cleared before the Statistics they point
 * into is replaced or destroyed.
 */
#include "ui/statistics_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>
#include <sstream>

#include "config/current_settings.h"
#include "config/language.h"
#include "config/settings.h"
#include "platform/ascii.h"
#include "platform/local_time.h"
#include "platform/memory.h"
#include "stats/csv_export.h"
#include "ui/statistics_model.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// Pixel sizes: the window's minimum width, each column's default width, and the space kept for the
// other columns when one column widens.
constexpr int kMinimumWidth = 655;
constexpr int kColumnWidth = 150;
constexpr int kWideColumnMargin = 480;

// Caption keys in tab order; a tab index is cast straight to stats::View, so this order must match
// the enum.
const char* const kTabKeys[stats::kViewCount] = {"msgHosts",  "msgShares",      "msgFiles",
                                                 "msgLogins", "msgHostDetails", "msgShareDetails"};

// One clickable period label: its object name, its caption key and how many days before today the
// period starts, where 0 means today only.
struct PeriodLink {
    const char* name;
    const char* key;
    int daysBack;
};
// The index into this array is also the index into links_, which is how ApplyTexts and eventFilter
// pair a label with its entry.
const PeriodLink kLinks[] = {
    {"todayLink", "msgToday", 0},       {"yesterdayLink", "msgYesterday", 1}, {"sevenDaysLink", "msg7Day", 7},
    {"thirtyDaysLink", "msg30Day", 30}, {"sixtyDaysLink", "msg60msg", 60},    {"hundredDaysLink", "msg100Day", 100},
};

QDate ToQDate(const platform::SystemTime& t) { return QDate(t.year, t.month, t.day); }

// Copies only the calendar date; the reverse of ToQDate.
platform::SystemTime FromQDate(const QDate& date) {
    platform::SystemTime t;
    t.year = static_cast<std::uint16_t>(date.year());
    t.month = static_cast<std::uint16_t>(date.month());
    t.day = static_cast<std::uint16_t>(date.day());
    return t;
}

// Today's date comes from the program's clock, not Qt's.
QDate Today() { return ToQDate(platform::CurrentClock().Now()); }

// Each lookup reaches the language table when it is made. A new object is built for the loader and
// at every refresh, so captions follow the language in force.
stats::StatsTexts LanguageTexts() {
    return stats::StatsTexts([](std::string_view key) -> std::optional<std::string> { return config::Text(key); });
}

void SetLinkLook(QLabel* link, bool hovered) {
    QFont font = link->font();
    font.setBold(hovered);
    font.setUnderline(hovered);
    link->setFont(font);
}

}  // namespace

// A function-local static, created on first use and shared by every window, so a sort chosen in
// one window applies at the next refresh of any window.
stats::SortState& SharedSortState() {
    static stats::SortState state;
    return state;
}

// The controls must exist before the dates are set and the texts applied. The Refresh that
// ChangeView runs here finds loading_ still true and returns before touching the null statistics_.
StatisticsWindow::StatisticsWindow(std::string logPath, QWidget* parent)
    : QMainWindow(parent), logPath_(std::move(logPath)) {
    setObjectName(QStringLiteral("statisticsWindow"));
    setMinimumWidth(kMinimumWidth);
    BuildControls();
    fromDate_->setDate(Today());
    toDate_->setDate(Today());
    ApplyTexts();
    ChangeView();
    StartLoading();
}

StatisticsWindow::~StatisticsWindow() {
    // The rows point into the table; drop them first.
    model_->SetRows(std::nullopt);
}

// Every widget gets the central widget, the splitter or the window as parent, so Qt deletes them.
// Captions stay empty here and are filled by ApplyTexts.
void StatisticsWindow::BuildControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    tabs_ = new QTabBar(central);
    tabs_->setObjectName(QStringLiteral("viewTabs"));
    // One tab per view; the tab index is the stats::View value.
    for (int v = 0; v < stats::kViewCount; ++v) tabs_->addTab(QString());
    tabs_->setExpanding(false);
    layout->addWidget(tabs_);

    auto* periodRow = new QHBoxLayout;
    selectPeriod_ = new QLabel(central);
    periodRow->addWidget(selectPeriod_);
    for (const PeriodLink& period : kLinks) {
        auto* link = new QLabel(central);
        link->setObjectName(QString::fromLatin1(period.name));
        link->setForegroundRole(QPalette::Link);
        link->setCursor(Qt::PointingHandCursor);
        // The window filters this label's events; eventFilter turns hover and release into link
        // behaviour.
        link->installEventFilter(this);
        links_.push_back(link);
        periodRow->addWidget(link);
    }
    periodRow->addSpacing(16);
    period_ = new QLabel(central);
    from_ = new QLabel(central);
    to_ = new QLabel(central);
    fromDate_ = new QDateEdit(central);
    toDate_ = new QDateEdit(central);
    for (QDateEdit* date : {fromDate_, toDate_}) {
        date->setCalendarPopup(true);
        date->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    fromDate_->setObjectName(QStringLiteral("fromDate"));
    toDate_->setObjectName(QStringLiteral("toDate"));
    for (QWidget* w : std::initializer_list<QWidget*>{period_, from_, fromDate_, to_, toDate_}) periodRow->addWidget(w);
    periodRow->addStretch(1);
    layout->addLayout(periodRow);

    auto* filterRow = new QHBoxLayout;
    hostLabel_ = new QLabel(central);
    hosts_ = new QComboBox(central);
    hosts_->setObjectName(QStringLiteral("hostChoice"));
    shareLabel_ = new QLabel(central);
    shares_ = new QComboBox(central);
    shares_->setObjectName(QStringLiteral("shareChoice"));
    for (QComboBox* box : {hosts_, shares_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    filterLabel_ = new QLabel(central);
    filter_ = new QLineEdit(central);
    filter_->setObjectName(QStringLiteral("filterText"));
    filterType_ = new QComboBox(central);
    filterType_->setObjectName(QStringLiteral("filterField"));
    filterType_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterType_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    refresh_ = new QPushButton(central);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    refresh_->setDefault(true);
    export_ = new QPushButton(central);
    export_->setObjectName(QStringLiteral("exportButton"));
    for (QWidget* w : std::initializer_list<QWidget*>{hostLabel_, hosts_, shareLabel_, shares_, filterLabel_, filter_,
                                                      filterType_, refresh_, export_})
        filterRow->addWidget(w);
    filterRow->setStretchFactor(filter_, 1);
    layout->addLayout(filterRow);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    chart_ = new QChartView(splitter);
    chart_->setObjectName(QStringLiteral("activityChart"));
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumHeight(140);
    BuildChart();
    list_ = new QTableView(splitter);
    list_->setObjectName(QStringLiteral("rowList"));
    // The window is the model's parent. Its rows change only through SetRows.
    model_ = new StatisticsModel(this);
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAlternatingRowColors(true);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Every row is one line high, so the list never measures a million rows.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Font height plus six pixels of padding, the same for every row.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setSectionsClickable(true);
    list_->horizontalHeader()->setSortIndicatorShown(true);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    splitter->addWidget(chart_);
    splitter->addWidget(list_);
    // The chart gets one share of the height and the list three.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    progress_ = new QProgressBar(this);
    // A range of 0 to 0 shows a busy bar, since loading reports no progress.
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(160);
    progress_->hide();
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);

    // Any tab change rebuilds the view; OpenOn relies on this to change views.
    connect(tabs_, &QTabBar::currentChanged, this, [this] { ChangeView(); });
    connect(refresh_, &QPushButton::clicked, this, &StatisticsWindow::Refresh);
    connect(export_, &QPushButton::clicked, this, &StatisticsWindow::AskExport);
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &StatisticsWindow::ClickColumn);
    connect(list_, &QTableView::doubleClicked, this, &StatisticsWindow::OpenRow);
    // Moving the current row replaces the record count in the status line with the row's position.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowPosition(); });
}

void StatisticsWindow::StartLoading() {
    // Refresh and export are disabled until TakeLoaded, so neither can reach the still-null
    // statistics_ through the buttons.
    loading_ = true;
    progress_->show();
    refresh_->setEnabled(false);
    export_->setEnabled(false);
    // The loader owns what it loads until the window takes it; a window
    // closed before then simply never takes it.
    auto loaded = std::make_shared<stats::Statistics>(LanguageTexts());
    // The thread captures its own shared pointer and a copy of the path, so it reads nothing from
    // the window.
    QThread* loader = QThread::create([loaded, path = logPath_] { loaded->Load(path); });
    // The thread object deletes itself through the event loop once it has finished.
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    // The receiver lives on the GUI thread, so this lambda runs there. Tying it to this means a
    // destroyed window drops the connection and never takes the result.
    connect(loader, &QThread::finished, this, [this, loaded] { TakeLoaded(loaded); });
    loader->start();
}

void StatisticsWindow::TakeLoaded(std::shared_ptr<stats::Statistics> loaded) {
    // The old rows point into the table this assignment may destroy, so they go first.
    model_->SetRows(std::nullopt);
    statistics_ = std::move(loaded);
    loading_ = false;
    progress_->hide();
    refresh_->setEnabled(true);
    export_->setEnabled(true);
    // The selectors are refilled before Refresh so that it reads names from the new table. Names
    // wanted by OpenOn during loading are applied here, because only now do choices exist.
    hosts_->clear();
    shares_->clear();
    for (const std::string& host : statistics_->Table().HostChoices()) hosts_->addItem(QString::fromStdString(host));
    for (const std::string& share : statistics_->Table().ShareChoices())
        shares_->addItem(QString::fromStdString(share));
    if (!wantedHost_.empty()) SelectIn(hosts_, wantedHost_);
    if (!wantedShare_.empty()) SelectIn(shares_, wantedShare_);
    // The first view is built before ranking starts, so it does not wait for the ranks.
    emit LoadFinished();
    Refresh();
    StartRanking();
}

void StatisticsWindow::StartRanking() {
    // The first view is out; the order of every text is worked out behind
    // it, so that later refreshes of large views need not sort texts. The
    // ranker only reads the table, as this thread does meanwhile; the
    // shared pointer keeps the table alive for it.
    auto table = statistics_;
    // The result goes into a shared vector so that it outlives the thread that fills it.
    auto ranks = std::make_shared<std::vector<std::uint32_t>>();
    QThread* ranker = QThread::create([table, ranks] { *ranks = stats::RankTexts(table->Table()); });
    connect(ranker, &QThread::finished, ranker, &QObject::deleteLater);
    connect(ranker, &QThread::finished, this, [this, table, ranks] {
        // Ranks are kept only if the window still holds the table they were computed for;
        // otherwise they are dropped.
        if (statistics_ == table) statistics_->Table().SetTextRanks(std::move(*ranks));
        platform::ReleaseFreeMemory();
    });
    ranker->start();
}

// Needs a loaded statistics_. Searches the table's choice list, ignoring ASCII case; its indices
// match the combo box because TakeLoaded filled the box from that list in order. With no match the
// current item stays.
void StatisticsWindow::SelectIn(QComboBox* box, const std::string& text) {
    const auto& choices = box == hosts_ ? statistics_->Table().HostChoices() : statistics_->Table().ShareChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (platform::EqualsAsciiNoCase(choices[i], text)) {
            box->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
}

void StatisticsWindow::OpenOn(const std::string& host, const std::string& share) {
    wantedHost_ = host;
    // A host wins and clears any share. For example, an empty host and "docs" selects docs and
    // opens Share details; the wanted names are kept for TakeLoaded if loading is still running.
    wantedShare_ = host.empty() ? share : std::string();
    if (!loading_) {
        if (!wantedHost_.empty()) SelectIn(hosts_, wantedHost_);
        if (!wantedShare_.empty()) SelectIn(shares_, wantedShare_);
    }
    const stats::View view = !host.empty()    ? stats::View::kHostDetails
                             : !share.empty() ? stats::View::kShareDetails
                                              : stats::View::kHosts;
    // Setting the index a tab already has emits no currentChanged, so ChangeView is called
    // directly.
    if (tabs_->currentIndex() == static_cast<int>(view)) {
        ChangeView();
    } else {
        tabs_->setCurrentIndex(static_cast<int>(view));  // runs the view change
    }
}

stats::View StatisticsWindow::CurrentView() const { return static_cast<stats::View>(tabs_->currentIndex()); }

// Shows only the selector the view uses. It then resets the filter and lists the filter fields for
// this view, because field indices differ between views, and refreshes.
void StatisticsWindow::ChangeView() {
    const stats::View view = CurrentView();
    const bool hostView = view == stats::View::kHostDetails;
    const bool shareView = view == stats::View::kShareDetails;
    hostLabel_->setVisible(hostView);
    hosts_->setVisible(hostView);
    shareLabel_->setVisible(shareView);
    shares_->setVisible(shareView);
    filter_->clear();
    filterType_->clear();
    for (const std::string& key : stats::FilterItemKeys(view)) filterType_->addItem(Text(key.c_str()));
    filterType_->setCurrentIndex(0);
    Refresh();
}

// A daysBack of 7 gives today minus seven days through today, eight calendar days; 0 gives today
// only.
void StatisticsWindow::ChoosePeriod(int daysBack) {
    const QDate today = Today();
    fromDate_->setDate(today.addDays(-daysBack));
    toDate_->setDate(today);
    Refresh();
}

// Runs at every refresh, so a change of language shows without reopening the window.
void StatisticsWindow::ApplyTexts() {
    setWindowTitle(Text("msgStatisticCaption"));
    // Dates are written in the program's language, not the system's.
    const QLocale locale(config::ChosenLanguageName() == config::kRussianLanguageName ? QLocale::Russian
                                                                                      : QLocale::English);
    for (QDateEdit* date : {fromDate_, toDate_}) {
        date->setLocale(locale);
        date->setDisplayFormat(locale.dateFormat(QLocale::LongFormat));
    }
    for (int v = 0; v < stats::kViewCount; ++v) tabs_->setTabText(v, Text(kTabKeys[v]));
    selectPeriod_->setText(Text("msgSelectPeriod"));
    for (std::size_t i = 0; i < links_.size(); ++i) links_[i]->setText(Text(kLinks[i].key));
    period_->setText(Text("msgPeriod"));
    from_->setText(Text("msgFrom"));
    to_->setText(Text("msgTo"));
    hostLabel_->setText(Text("msgHost"));
    shareLabel_->setText(Text("msgShares"));
    filterLabel_->setText(Text("msgFilter"));
    refresh_->setText(Text("msgRefresh"));
    // The export is this program's own; its caption is the same in every language.
    export_->setText(QStringLiteral("CSV…"));
    export_->setToolTip(QStringLiteral("Export CSV"));
    // Filter items are renamed in place rather than rebuilt, so the chosen field index survives.
    // The loop stops at the shorter of the two lists.
    const std::vector<std::string> keys = stats::FilterItemKeys(CurrentView());
    for (int i = 0; i < filterType_->count() && i < static_cast<int>(keys.size()); ++i)
        filterType_->setItemText(i, Text(keys[i].c_str()));
}

void StatisticsWindow::Refresh() {
    ApplyTexts();
    // While loading, only the texts are updated and the status is blanked; the table is not read.
    if (loading_) {
        refreshWaiting_ = true;
        status_->setText(QString());
        return;
    }
    refreshWaiting_ = false;
    // The texts are set again each time so that captions and status text follow the current
    // language.
    statistics_->SetTexts(LanguageTexts());
    stats::RefreshInputs in;
    in.view = CurrentView();
    in.fromDay = FromQDate(fromDate_->date());
    in.toDay = FromQDate(toDate_->date());
    in.filterText = filter_->text().toStdString();
    in.filterItem = filterType_->currentIndex();
    in.selectedHost = hosts_->currentText().toStdString();
    in.selectedShare = shares_->currentText().toStdString();
    // The shared sort state goes in, so the new rows come back in the order last chosen in any
    // window.
    model_->SetRows(statistics_->Refresh(in, SharedSortState()));
    const stats::SortState& sort = SharedSortState();
    list_->horizontalHeader()->setSortIndicator(sort.column,
                                                sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    ApplyWidths();
    DrawChart();
    status_->setText(QString::fromStdString(model_->Rows()->RecordCountText()));
    // A refresh of a large view frees tens of megabytes of sort scaffolding.
    platform::ReleaseFreeMemory();
    emit Refreshed();
}

// Every column first gets 150 pixels, then one column widens to the viewport width minus 480,
// never below 150. For example, a 1200-pixel viewport makes column 3 of Hosts, or column 2 of
// either detail view, 720 wide.
void StatisticsWindow::ApplyWidths() {
    QHeaderView* header = list_->horizontalHeader();
    for (int c = 0; c < stats::kColumnCount; ++c) header->resizeSection(c, kColumnWidth);
    const stats::View view = CurrentView();
    const int wide = std::max(kColumnWidth, list_->viewport()->width() - kWideColumnMargin);
    if (view == stats::View::kHosts) header->resizeSection(3, wide);
    if (view == stats::View::kHostDetails || view == stats::View::kShareDetails) header->resizeSection(2, wide);
}

// The series and axes are parented to the chart, and their colours come from the window palette.
// The series must be added to the chart, and the axes too, before it attaches to them.
void StatisticsWindow::BuildChart() {
    QChart* chart = chart_->chart();
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundBrush(palette().base());
    daySeries_ = new QLineSeries(chart);
    daySeries_->setObjectName(QStringLiteral("dayCounts"));
    daySeries_->setPen(QPen(palette().color(QPalette::Highlight), 2));
    chart->addSeries(daySeries_);
    dayAxis_ = new QDateTimeAxis(chart);
    dayAxis_->setFormat(QStringLiteral("dd.MM"));
    countAxis_ = new QValueAxis(chart);
    countAxis_->setLabelFormat(QStringLiteral("%d"));
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{dayAxis_, countAxis_}) {
        axis->setLabelsColor(palette().color(QPalette::Text));
        axis->setGridLineColor(palette().color(QPalette::Midlight));
    }
    chart->addAxis(dayAxis_, Qt::AlignBottom);
    chart->addAxis(countAxis_, Qt::AlignLeft);
    daySeries_->attachAxis(dayAxis_);
    daySeries_->attachAxis(countAxis_);
}

// One point per day, starting at midnight of the from-date, with x in milliseconds since the epoch
// as QDateTimeAxis expects.
void StatisticsWindow::DrawChart() {
    const std::vector<std::uint32_t>& counts = model_->Rows()->DayCounts();
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(counts.size()));
    std::uint32_t highest = 0;
    const QDate first = fromDate_->date();
    for (std::size_t d = 0; d < counts.size(); ++d) {
        const QDateTime day(first.addDays(static_cast<qint64>(d)), QTime(0, 0));
        points.append(QPointF(static_cast<qreal>(day.toMSecsSinceEpoch()), counts[d]));
        highest = std::max(highest, counts[d]);
    }
    daySeries_->replace(points);
    // Point markers show only while at most 62 days are drawn.
    daySeries_->setPointsVisible(counts.size() <= 62);
    // lastDay is at least 1, so the axis never collapses to one instant. Ticks are days plus one,
    // held between 2 and 11: eight days give 8 ticks, a hundred give 11.
    const qint64 lastDay = std::max<qint64>(1, static_cast<qint64>(counts.size()) - 1);
    dayAxis_->setTickCount(static_cast<int>(std::clamp<qint64>(lastDay + 1, 2, 11)));
    dayAxis_->setRange(QDateTime(first, QTime(0, 0)), QDateTime(first.addDays(lastDay), QTime(0, 0)));
    // Whole numbers on the count axis: a top that the tick count divides.
    constexpr int kTicks = 5;
    // step is highest divided by 4, rounded up, so the top (4 × step) is at least highest and
    // every one of the 5 ticks is whole. Highest 10 gives step 3 and ticks 0, 3, 6, 9, 12; highest
    // 0 gives step 1 and a top of 4.
    const std::uint32_t step = std::max<std::uint32_t>(1, (highest + kTicks - 2) / (kTicks - 1));
    countAxis_->setTickCount(kTicks);
    countAxis_->setRange(0, static_cast<qreal>(step) * (kTicks - 1));
}

// Shows the 1-based row number against the total row count.
void StatisticsWindow::ShowPosition() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || !model_->Rows()) return;
    status_->setText(QStringLiteral("%1 %2 %3 %4")
                         .arg(Text("msgRecordNum"))
                         .arg(current.row() + 1)
                         .arg(Text("msgRecordFrom"))
                         .arg(model_->rowCount()));
}

// The shared state is updated for the clicked column and the model re-sorts its current rows in
// place; no refresh runs.
void StatisticsWindow::ClickColumn(int column) {
    stats::SortState& sort = SharedSortState();
    stats::ClickColumn(sort, column);
    model_->Sort(sort);
    list_->horizontalHeader()->setSortIndicator(sort.column,
                                                sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A double-click on a Hosts or Shares row opens the detail view for that row's first cell; other
// views ignore it. The view is taken from the rows shown, not from the tab.
void StatisticsWindow::OpenRow(const QModelIndex& index) {
    if (!index.isValid() || !model_->Rows()) return;
    const stats::View view = model_->Rows()->ShownView();
    const std::string key = model_->Rows()->Cell(static_cast<std::size_t>(index.row()), 0);
    if (view == stats::View::kHosts) OpenOn(key, std::string());
    if (view == stats::View::kShares) OpenOn(std::string(), key);
}

// Builds the whole CSV in memory before writing it. Returns false when nothing is shown, when the
// file cannot be opened, or when fewer bytes than built were written.
bool StatisticsWindow::ExportCsv(const QString& fileName) const {
    if (!model_->Rows()) return false;
    std::ostringstream text;
    stats::WriteCsv(*model_->Rows(), text);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const std::string bytes = text.str();
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

void StatisticsWindow::AskExport() {
    const QString name =
        QFileDialog::getSaveFileName(this, export_->toolTip(), QString(), QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog gives an empty name, and then nothing is written.
    if (!name.isEmpty()) ExportCsv(name);
}

// Makes the period labels act as links: hover changes their look and a mouse release picks that
// link's period. Every event still goes on to the base class filter, whose result is returned.
bool StatisticsWindow::eventFilter(QObject* watched, QEvent* event) {
    for (std::size_t i = 0; i < links_.size(); ++i) {
        if (watched != links_[i]) continue;
        if (event->type() == QEvent::Enter) SetLinkLook(links_[i], true);
        if (event->type() == QEvent::Leave) SetLinkLook(links_[i], false);
        if (event->type() == QEvent::MouseButtonRelease) ChoosePeriod(kLinks[i].daysBack);
    }
    return QMainWindow::eventFilter(watched, event);
}

// The window deletes itself when closed, so the returned pointer is valid only until then. OpenOn
// runs while the log is still loading, so the wanted names wait for TakeLoaded. The normal
// geometry is set to the available screen area before the window is maximised.
StatisticsWindow* OpenStatistics(const std::string& host, const std::string& share) {
    auto* window = new StatisticsWindow(config::AccessLogFile(config::CurrentSettings()));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->OpenOn(host, share);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
    window->showMaximized();
    return window;
}

}  // namespace corvane::ui
