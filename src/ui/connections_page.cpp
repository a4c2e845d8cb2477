/*
 * Shows three tabs (active sessions, block rules and last connections), each a QTreeWidget with a
 * column of buttons. Only the visible tab is redrawn, from the service or from the guarded record
 * lists. Refresh requests from any thread are merged through an atomic flag into one queued call,
 * and a single-shot timer limits them to one redraw per second. A second timer redraws a second
 * after ScheduleRefresh, and a repeating one keeps the Active tab's transfer figures current while
 * it has rows. Rule edits go through BlockDialog and write to records::blockList under its lock.
 */
#include "ui/connections_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "config/language.h"
#include "records/record_lists.h"
#include "session/ftp_service.h"
#include "ui/block_dialog.h"
#include "ui/statistics_window.h"

namespace corvane::ui {

namespace {

// Shared by the refresh throttle, the delayed redraw after ScheduleRefresh, and the transfer
// progress timer.
constexpr int kRedrawIntervalMs = 1000;

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// day.month.year hour:minute:second; empty for a time that never was.
QString TimeText(const platform::SystemTime& t) {
    if (t.day == 0) return {};
    char text[64];
    // Each field is padded to at least two digits, so a single-digit day or hour gets a leading
    // zero.
    std::snprintf(text, sizeof text, "%2.2d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return QString::fromLatin1(text);
}

QTreeWidget* MakeView(QWidget* parent, const char* name, int columns) {
    auto* view = new QTreeWidget(parent);
    view->setObjectName(QLatin1String(name));
    view->setColumnCount(columns);
    // Flat lists: no expand arrows, and uniform row heights spare the view from measuring each
    // row.
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAlternatingRowColors(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Headers are clickable and show a sort mark, but sorting is never enabled on the view. A
    // click only reaches the page's column-clicked slot, which orders the data and then sets the
    // mark.
    view->header()->setSectionsClickable(true);
    view->header()->setSortIndicatorShown(true);
    view->header()->setStretchLastSection(true);
    return view;
}

QPushButton* MakeButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The view on the left, its buttons in a column on the right.
QWidget* TabOf(QWidget* parent, QTreeWidget* view, std::initializer_list<QPushButton*> buttons) {
    auto* tab = new QWidget(parent);
    auto* row = new QHBoxLayout(tab);
    row->addWidget(view, 1);
    auto* column = new QVBoxLayout;
    for (QPushButton* b : buttons) column->addWidget(b);
    column->addStretch(1);
    row->addLayout(column);
    // The view and buttons were created under the page; here they are moved under the tab that
    // lays them out.
    view->setParent(tab);
    for (QPushButton* b : buttons) b->setParent(tab);
    return tab;
}

void SetSortMark(QTreeWidget* view, int column, bool descending) {
    // A negative column clears the mark, since section -1 shows no indicator.
    if (column < 0) {
        view->header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    view->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Column of a list's sort key on a page, -1 when the page has none for it.
int ColumnOfKey(std::int32_t key, std::int32_t secondKey) {
    // Host maps to column 0 and time to column 2. The middle column differs by page (user on
    // Blocked, folder on Last), so callers pass that key as secondKey.
    if (key == records::kSortByHost) return 0;
    if (key == secondKey) return 1;
    if (key == records::kSortByTime) return 2;
    return -1;
}

// The direction rule of the Blocked and Last pages: descending only when
// the list is sorted ascending by the clicked key already.
void SortBy(records::GuardedRecordList& list, std::int32_t key) {
    list.WithLocked([key](records::TimedRecordList& l) {
        // Example: sorted by host ascending, a host click gives descending and another gives
        // ascending again. A click on time then starts ascending. The change and the re-sort
        // happen under one lock.
        l.sortDescending = (l.sortKey == key && l.sortDescending == 0) ? 1 : 0;
        l.sortKey = key;
        l.Sort();
    });
}

// C locale, SI units, one decimal: 12,300,000 bytes gives 12.3 MB, with a dot whatever the user's
// locale.
QString SizeText(std::int64_t bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

// "download 12.3 MB (4.5 MB/s): /Music/a.mp3", one per transfer: the
// figures first, so that a narrow column still shows them.
QString TransfersText(const session::ActiveConnectionRow& row) {
    QStringList parts;
    // In each transfer's caption, %1 gets the path, %2 the bytes so far and %3 the rate. The parts
    // are joined with semicolons.
    for (const session::ActiveTransfer& t : row.transfers) {
        parts << Text(t.upload ? "msgUploadProgress" : "msgDownloadProgress")
                     .arg(Q(t.path), SizeText(t.bytes), SizeText(t.bytesPerSecond));
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace

ConnectionsPage::ConnectionsPage(WarnFunction warn, QWidget* parent) : QWidget(parent), warn_(std::move(warn)) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("connectionTabs"));
    // Tabs are added in ConnectionsTab order, because ShowTab and RefreshNow cast between the
    // index and that enum.
    tabs_->addTab(BuildActiveTab(), QString());
    tabs_->addTab(BuildBlockedTab(), QString());
    tabs_->addTab(BuildLastTab(), QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);

    // Limits redraws requested through RequestRefresh to one per interval; see OnRefreshRequested.
    throttle_ = new QTimer(this);
    throttle_->setSingleShot(true);
    throttle_->setInterval(kRedrawIntervalMs);
    connect(throttle_, &QTimer::timeout, this, &ConnectionsPage::OnThrottleTimeout);
    // Redraws once, one interval after ScheduleRefresh.
    afterEnd_ = new QTimer(this);
    afterEnd_->setSingleShot(true);
    afterEnd_->setInterval(kRedrawIntervalMs);
    connect(afterEnd_, &QTimer::timeout, this, &ConnectionsPage::RefreshNow);
    // Repeating timer that redraws the Active tab while it has rows; RedrawActive starts and stops
    // it.
    progress_ = new QTimer(this);
    progress_->setInterval(kRedrawIntervalMs);
    connect(progress_, &QTimer::timeout, this, &ConnectionsPage::OnProgressTimeout);
    // Switching tabs draws the newly shown tab, since only the current tab is kept up to date.
    connect(tabs_, &QTabWidget::currentChanged, this, &ConnectionsPage::RefreshNow);
    // Captions are set first; the buttons are then enabled to match the still-empty views.
    ApplyLanguageTexts();
    UpdateButtons();
}

ConnectionsPage::~ConnectionsPage() = default;

QWidget* ConnectionsPage::BuildActiveTab() {
    active_ = MakeView(this, "activeView", 4);
    kick_ = MakeButton(this, "kickButton");
    activeBlock_ = MakeButton(this, "activeBlockButton");
    activeRefresh_ = MakeButton(this, "refreshButton");
    activeStatistic_ = MakeButton(this, "activeStatisticButton");
    connect(active_->header(), &QHeaderView::sectionClicked, this, &ConnectionsPage::ActiveColumnClicked);
    connect(active_, &QTreeWidget::itemSelectionChanged, this, &ConnectionsPage::UpdateButtons);
    connect(kick_, &QPushButton::clicked, this, [this] {
        // Kicks by the selected row's address. With no service or no selection, only the redraw
        // happens.
        const QString host = SelectedHost(active_);
        if (service_ && !host.isEmpty()) service_->Kick(host.toStdString());
        RefreshNow();
    });
    connect(activeBlock_, &QPushButton::clicked, this, [this] { BlockHost(SelectedHost(active_)); });
    ConnectStatistic(activeStatistic_, active_);
    connect(activeRefresh_, &QPushButton::clicked, this, &ConnectionsPage::RefreshNow);
    return TabOf(this, active_, {kick_, activeBlock_, activeRefresh_, activeStatistic_});
}

QWidget* ConnectionsPage::BuildBlockedTab() {
    blocked_ = MakeView(this, "blockedView", 3);
    blockAdd_ = MakeButton(this, "blockAddButton");
    blockChange_ = MakeButton(this, "blockChangeButton");
    blockDelete_ = MakeButton(this, "blockDeleteButton");
    blockStatistic_ = MakeButton(this, "blockStatisticButton");
    connect(blocked_->header(), &QHeaderView::sectionClicked, this, &ConnectionsPage::BlockedColumnClicked);
    connect(blocked_, &QTreeWidget::itemSelectionChanged, this, &ConnectionsPage::UpdateButtons);
    // Fires when a rule's check box is toggled, and also for changes made while drawing, which
    // BlockedItemChanged ignores.
    connect(blocked_, &QTreeWidget::itemChanged, this, &ConnectionsPage::BlockedItemChanged);
    // The item and column passed by the signal are not used; ChangeRule reads the current item.
    connect(blocked_, &QTreeWidget::itemDoubleClicked, this, &ConnectionsPage::ChangeRule);
    connect(blockAdd_, &QPushButton::clicked, this, &ConnectionsPage::AddRule);
    connect(blockChange_, &QPushButton::clicked, this, &ConnectionsPage::ChangeRule);
    connect(blockDelete_, &QPushButton::clicked, this, &ConnectionsPage::DeleteRule);
    ConnectStatistic(blockStatistic_, blocked_);
    return TabOf(this, blocked_, {blockAdd_, blockChange_, blockDelete_, blockStatistic_});
}

QWidget* ConnectionsPage::BuildLastTab() {
    last_ = MakeView(this, "lastView", 3);
    lastBlock_ = MakeButton(this, "lastBlockButton");
    lastStatistic_ = MakeButton(this, "lastStatisticButton");
    connect(last_->header(), &QHeaderView::sectionClicked, this, &ConnectionsPage::LastColumnClicked);
    connect(last_, &QTreeWidget::itemSelectionChanged, this, &ConnectionsPage::UpdateButtons);
    connect(lastBlock_, &QPushButton::clicked, this, [this] { BlockHost(SelectedHost(last_)); });
    ConnectStatistic(lastStatistic_, last_);
    return TabOf(this, last_, {lastBlock_, lastStatistic_});
}

void ConnectionsPage::SetService(session::FtpService* service) {
    // May be null; each use of service_ checks for it, and the Active tab then shows no rows.
    service_ = service;
    RefreshNow();
}

// exchange returns the previous flag. The first caller sets it and queues OnRefreshRequested on
// the page's thread; later callers return at once until that call clears the flag.
void ConnectionsPage::RequestRefresh() {
    // One queued call at a time, however many threads ask.
    if (requestQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(this, &ConnectionsPage::OnRefreshRequested, Qt::QueuedConnection);
}

void ConnectionsPage::ScheduleRefresh() {
    // Queued so it can be called from any thread while the timer is only touched on the page's
    // thread. A timer already running is left alone, so many calls within a second give one redraw
    // a second after the first call, not the last.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!afterEnd_->isActive()) afterEnd_->start();
        },
        Qt::QueuedConnection);
}

// Block-list changes take the same merged, throttled path as other refreshes.
void ConnectionsPage::RequestBlockRefresh() { RequestRefresh(); }

void ConnectionsPage::OnRefreshRequested() {
    // Cleared before drawing, so a request that arrives during the redraw queues a new call
    // instead of being lost.
    requestQueued_ = false;
    // Example: requests at 0, 300 and 600 ms redraw at 0 and mark dirty twice; the timeout at 1000
    // ms redraws once more. If no request came in the window, it simply ends.
    if (throttle_->isActive()) {
        dirty_ = true;
        return;
    }
    RefreshNow();
    throttle_->start();
}

void ConnectionsPage::OnThrottleTimeout() {
    if (!dirty_) return;
    dirty_ = false;
    RefreshNow();
    // Restarting keeps the window open for requests that arrive just after this redraw.
    throttle_->start();
}

void ConnectionsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // RefreshNow skips a hidden page, so showing the page catches up on everything it missed.
    RefreshNow();
}

void ConnectionsPage::ShowTab(ConnectionsTab tab) { tabs_->setCurrentIndex(static_cast<int>(tab)); }

void ConnectionsPage::RefreshNow() {
    if (!isVisible()) return;
    ++redraws_;
    // Only the current tab is redrawn; the others are drawn when the tab changes.
    switch (static_cast<ConnectionsTab>(tabs_->currentIndex())) {
        case ConnectionsTab::kActive: RedrawActive(); break;
        case ConnectionsTab::kBlocked: RedrawBlocked(); break;
        case ConnectionsTab::kLast: RedrawLast(); break;
    }
    UpdateButtons();
}

void ConnectionsPage::RedrawActive() {
    // The selection is remembered by address text, because every row is rebuilt from scratch.
    const QString selected = SelectedHost(active_);
    std::vector<session::ActiveConnectionRow> rows;
    // The service does the sorting: by folder when column 1 is chosen, otherwise by host.
    if (service_) rows = service_->ActiveConnections(activeSortColumn_ == 1, activeDescending_);
    // Updates stay off while the list is emptied and refilled, so the view repaints once.
    active_->setUpdatesEnabled(false);
    active_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows.size()));
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem({Q(row.host), Q(row.folder), QString::number(row.count), TransfersText(row)});
        // The full transfer text is also the tooltip, for when the column is too narrow to show
        // it.
        item->setToolTip(3, item->text(3));
        items.append(item);
    }
    active_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        if (item->text(0) == selected) item->setSelected(true);
    }
    SetSortMark(active_, activeSortColumn_, activeDescending_);
    active_->setUpdatesEnabled(true);
    // A transfer starts and moves without a session event to announce it:
    // while there are rows, look again every second.
    if (!rows.empty() && !progress_->isActive()) progress_->start();
    // With no rows there are no transfers to follow, so the timer stops until a redraw finds rows
    // again.
    if (rows.empty()) progress_->stop();
}

void ConnectionsPage::OnProgressTimeout() {
    // The timer stops itself once the page is hidden or another tab is current; the next
    // RedrawActive with rows restarts it.
    if (!isVisible() || tabs_->currentIndex() != static_cast<int>(ConnectionsTab::kActive)) {
        progress_->stop();
        return;
    }
    RedrawActive();
    UpdateButtons();
}

void ConnectionsPage::RedrawBlocked() {
    // The selection is remembered by row index, not by text, because two rules may share an
    // address.
    const int selectedRow = blocked_->currentItem() && blocked_->currentItem()->isSelected()
                                ? blocked_->indexOfTopLevelItem(blocked_->currentItem())
                                : -1;
    std::int32_t key = 0;
    std::int32_t descending = 0;
    // The sort state and the rows are copied under the lock and drawn outside it.
    const auto rules = records::blockList.WithLocked([&](records::TimedRecordList& l) {
        key = l.sortKey;
        descending = l.sortDescending;
        return l.Snapshot();
    });
    // setCheckState below emits itemChanged; drawing_ keeps BlockedItemChanged from writing those
    // states back to the list.
    drawing_ = true;
    blocked_->clear();
    for (const auto& rule : rules) {
        // Rows are added in snapshot order. ChangeRule, DeleteRule and BlockedItemChanged use a
        // row's index as the rule's index in blockList.
        auto* item = new QTreeWidgetItem(blocked_, {Q(rule.host), Q(rule.user), TimeText(rule.time)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check box in column 0 shows whether the rule is enabled (a non-zero flag).
        item->setCheckState(0, rule.flag != 0 ? Qt::Checked : Qt::Unchecked);
    }
    // If the list has shrunk, the old index may be past the end, and then nothing is selected.
    if (selectedRow >= 0 && selectedRow < blocked_->topLevelItemCount()) {
        blocked_->setCurrentItem(blocked_->topLevelItem(selectedRow));
    }
    SetSortMark(blocked_, ColumnOfKey(key, records::kSortByUser), descending != 0);
    drawing_ = false;
}

void ConnectionsPage::RedrawLast() {
    std::int32_t key = 0;
    std::int32_t descending = 0;
    const auto entries = records::lastConnections.WithLocked([&](records::TimedRecordList& l) {
        key = l.sortKey;
        descending = l.sortDescending;
        return l.Snapshot();
    });
    last_->setUpdatesEnabled(false);
    last_->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& entry : entries) {
        items.append(new QTreeWidgetItem({Q(entry.host), Q(entry.folder), TimeText(entry.time)}));
    }
    last_->addTopLevelItems(items);
    SetSortMark(last_, ColumnOfKey(key, records::kSortByFolder), descending != 0);
    last_->setUpdatesEnabled(true);
}

void ConnectionsPage::ActiveColumnClicked(int column) {
    if (column >= 2) {
        // The count and the transfers do not sort: put the mark back where it was.
        SetSortMark(active_, activeSortColumn_, activeDescending_);
        return;
    }
    // Clicking the same column toggles the direction; a new column starts ascending. Example:
    // host, then host again gives host descending; folder then gives folder ascending.
    activeDescending_ = column == activeSortColumn_ && !activeDescending_;
    activeSortColumn_ = column;
    RefreshNow();
}

void ConnectionsPage::BlockedColumnClicked(int column) {
    const std::int32_t keys[] = {records::kSortByHost, records::kSortByUser, records::kSortByTime};
    // The view has three columns, so the clicked column indexes keys directly.
    SortBy(records::blockList, keys[column]);
    RefreshNow();
}

void ConnectionsPage::LastColumnClicked(int column) {
    const std::int32_t keys[] = {records::kSortByHost, records::kSortByFolder, records::kSortByTime};
    SortBy(records::lastConnections, keys[column]);
    RefreshNow();
}

// Statistic opens the host details of the selected row's address.
void ConnectionsPage::ConnectStatistic(QPushButton* button, QTreeWidget* view) {
    connect(button, &QPushButton::clicked, this, [this, view] {
        const QString host = SelectedHost(view);
        // Nothing opens when no row is selected or the selected rule has no address.
        if (!host.isEmpty()) OpenStatistics(host.toStdString(), "");
    });
}

QString ConnectionsPage::SelectedHost(QTreeWidget* view) const {
    const auto items = view->selectedItems();
    // Column 0 of the first selected row; with single selection there is at most one.
    return items.isEmpty() ? QString() : items.front()->text(0);
}

void ConnectionsPage::UpdateButtons() {
    const bool activeRow = !active_->selectedItems().isEmpty();
    // Kick also needs a service to kick through.
    kick_->setEnabled(activeRow && service_ != nullptr);
    activeBlock_->setEnabled(activeRow);
    const bool blockedRow = !blocked_->selectedItems().isEmpty();
    blockChange_->setEnabled(blockedRow);
    blockDelete_->setEnabled(blockedRow);
    lastBlock_->setEnabled(!last_->selectedItems().isEmpty());
    activeStatistic_->setEnabled(activeRow);
    // A rule for a user name alone has no address to show.
    blockStatistic_->setEnabled(!SelectedHost(blocked_).isEmpty());
    lastStatistic_->setEnabled(!last_->selectedItems().isEmpty());
}

bool ConnectionsPage::EditRule(const QString& address, const QString& user, bool enabled, int replaceIndex) {
    // A fresh modal dialog for each edit; Cancel returns false and leaves the list untouched.
    BlockDialog dialog(warn_, this);
    dialog.SetRule(address, user, enabled);
    if (dialog.exec() != QDialog::Accepted) return false;
    const std::string host = dialog.Address().toStdString();
    const std::string name = dialog.User().toStdString();
    const int flag = dialog.Enabled() ? 1 : 0;
    records::blockList.WithLocked([&](records::TimedRecordList& l) {
        // A changed rule is taken out first, so its new values never
        // update a different rule that happens to share them.
        if (replaceIndex >= 0) l.RemoveAt(replaceIndex);
        // PutRule and Sort run under the same lock, so no reader sees the new rule unsorted.
        l.PutRule(host, name, flag);
        l.Sort();
    });
    return true;
}

// Opens the dialog prefilled with the row's address, no user name and the rule enabled; the user
// may change all three.
void ConnectionsPage::BlockHost(const QString& host) {
    // A row with an empty address opens nothing.
    if (host.isEmpty()) return;
    BlockDialog dialog(warn_, this);
    dialog.SetRule(host, QString(), true);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string address = dialog.Address().toStdString();
    const std::string name = dialog.User().toStdString();
    const bool enabled = dialog.Enabled();
    records::blockList.WithLocked([&](records::TimedRecordList& l) {
        l.PutRule(address, name, enabled ? 1 : 0);
        l.Sort();
    });
    // The kick is for the row the user chose, whatever the dialog now says.
    if (enabled && service_) service_->Kick(host.toStdString());
    // Redraws the current tab at once.
    RefreshNow();
}

void ConnectionsPage::AddRule() {
    // -1 means nothing is replaced; the dialog's rule is added as a new one.
    if (EditRule(QString(), QString(), true, -1)) RefreshNow();
}

void ConnectionsPage::ChangeRule() {
    QTreeWidgetItem* item = blocked_->currentItem();
    // currentItem can remain set with nothing selected; only a selected row is acted on.
    if (!item || !item->isSelected()) return;
    const int index = blocked_->indexOfTopLevelItem(item);
    // The row's address, user and check box prefill the dialog, and its index lets EditRule remove
    // the old rule first.
    if (EditRule(item->text(0), item->text(1), item->checkState(0) == Qt::Checked, index)) RefreshNow();
}

void ConnectionsPage::DeleteRule() {
    QTreeWidgetItem* item = blocked_->currentItem();
    if (!item || !item->isSelected()) return;
    const int index = blocked_->indexOfTopLevelItem(item);
    // Deletes at once, without asking for confirmation.
    records::blockList.WithLocked([index](records::TimedRecordList& l) { l.RemoveAt(index); });
    RefreshNow();
}

void ConnectionsPage::BlockedItemChanged() {
    if (drawing_) return;
    // Every row's check state is collected, and only the flags that differ are written, so one
    // toggle changes one rule.
    std::vector<int> flags;
    for (int i = 0; i < blocked_->topLevelItemCount(); ++i) {
        flags.push_back(blocked_->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0);
    }
    records::blockList.WithLocked([&flags](records::TimedRecordList& l) {
        // Bounded by both counts, in case the list changed size since the last draw.
        for (std::size_t i = 0; i < flags.size() && i < l.Count(); ++i) {
            if ((l.At(i).flag != 0) != (flags[i] != 0)) l.SetFlag(static_cast<int>(i), flags[i]);
        }
    });
}

void ConnectionsPage::ApplyLanguageTexts() {
    tabs_->setTabText(0, Text("msgActive"));
    tabs_->setTabText(1, Text("msgBlocked"));
    tabs_->setTabText(2, Text("msgLast"));
    active_->setHeaderLabels({Text("msgIP"), Text("msgCurrentPath"), Text("msgCount"), Text("msgTransfer")});
    blocked_->setHeaderLabels({Text("msgIP"), Text("msgUsername"), Text("msgLastAccess")});
    last_->setHeaderLabels({Text("msgIP"), Text("msgPath"), Text("msgLastAccess")});
    kick_->setText(Text("msgKick"));
    activeBlock_->setText(Text("msgBlock"));
    activeRefresh_->setText(Text("msgRefresh"));
    activeStatistic_->setText(Text("msgStatistic"));
    blockAdd_->setText(Text("msgAdd"));
    blockChange_->setText(Text("msgChange"));
    blockDelete_->setText(Text("msgDelete"));
    blockStatistic_->setText(Text("msgStatistic"));
    lastBlock_->setText(Text("msgBlock"));
    lastStatistic_->setText(Text("msgStatistic"));
    // Wide enough for an address and for the longest caption of the language.
    for (QTreeWidget* view : {active_, blocked_, last_}) {
        QHeaderView* header = view->header();
        // The width of the widest IPv4 text plus 40 pixels of room.
        const int address = view->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 40;
        header->resizeSection(0, std::max(address, header->sectionSizeHint(0)));
        // The second column gets at least 160 pixels, or its caption's width if that is larger.
        header->resizeSection(1, std::max(160, header->sectionSizeHint(1)));
    }
    // The count is a small number: its caption decides the width.
    active_->header()->resizeSection(2, active_->header()->sectionSizeHint(2));
}

}  // namespace corvane::ui
