#pragma once
// The Connections page of the options window: three tabs.
// - Active: one row per client address with live sessions and an entry in
//   the last connections (address, current folder, session count, the file
//   transfers running: file, direction, bytes so far and rate); Kick,
//   Block, Refresh, Statistic. While the tab shows and has rows, it is
//   redrawn every second, so that the transfers' figures move.
// - Blocked: the block rules with a check box each (enabled); Add, Change,
//   Delete, Statistic.
// - Last: the last connections (address, folder, last access); Block,
//   Statistic.
// Column clicks sort (the header shows the column and direction); the count
// column does not sort. The Statistic buttons stay disabled: the program has
// no statistics window yet.
//
// Redraws: RequestRefresh and ScheduleRefresh may be called from any thread
// (session threads ask through the front end). Requests are coalesced on
// the GUI thread: a burst costs at most one redraw per second, and a tab is
// only redrawn while it shows (showing it redraws it). ScheduleRefresh (a
// session ended) redraws about a second later. The record lists are read as
// snapshots: no list lock is held while a widget is drawn or a dialog is
// open.
//
// Every other member: main thread only.

#include <QString>
#include <QWidget>
#include <atomic>
#include <string>

#include "ui/options_window.h"

class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace corvane::session {
class FtpService;
}

namespace corvane::ui {

enum class ConnectionsTab { kActive = 0, kBlocked = 1, kLast = 2 };

class ConnectionsPage : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsPage(WarnFunction warn, QWidget* parent = nullptr);
    ~ConnectionsPage() override;

    // The service behind the Active page and Kick; null while none runs.
    void SetService(session::FtpService* service);

    // Any thread: redraw soon (at most once a second in a burst).
    void RequestRefresh();
    // Any thread: a session ended; redraw about a second later.
    void ScheduleRefresh();
    // Any thread: a block rule's time changed; redraw the Blocked tab soon.
    void RequestBlockRefresh();

    // Redraws the tab that shows, now.
    void RefreshNow();
    void ApplyLanguageTexts();
    void ShowTab(ConnectionsTab tab);

    // The redraws asked for so far, not counting the Active tab's redraw
    // every second (the benchmark and tests look at bursts).
    int RedrawCount() const { return redraws_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildActiveTab();
    QWidget* BuildBlockedTab();
    QWidget* BuildLastTab();
    void OnRefreshRequested();
    void OnThrottleTimeout();
    void RedrawActive();
    void OnProgressTimeout();
    void RedrawBlocked();
    void RedrawLast();
    void ActiveColumnClicked(int column);
    void BlockedColumnClicked(int column);
    void LastColumnClicked(int column);
    void UpdateButtons();
    QString SelectedHost(QTreeWidget* view) const;
    void ConnectStatistic(QPushButton* button, QTreeWidget* view);
    void BlockHost(const QString& host);
    void AddRule();
    void ChangeRule();
    void DeleteRule();
    void BlockedItemChanged();
    // Runs the dialog; true on OK (the rule is then put and the list sorted).
    bool EditRule(const QString& address, const QString& user, bool enabled, int replaceIndex);

    WarnFunction warn_;
    session::FtpService* service_ = nullptr;
    QTabWidget* tabs_;
    QTreeWidget* active_;
    QTreeWidget* blocked_;
    QTreeWidget* last_;
    QPushButton* kick_;
    QPushButton* activeBlock_;
    QPushButton* activeRefresh_;
    QPushButton* activeStatistic_;
    QPushButton* blockAdd_;
    QPushButton* blockChange_;
    QPushButton* blockDelete_;
    QPushButton* blockStatistic_;
    QPushButton* lastBlock_;
    QPushButton* lastStatistic_;
    QTimer* throttle_;  // one redraw per second in a burst
    QTimer* afterEnd_;  // the redraw a second after sessions end
    QTimer* progress_;  // redraws the Active tab each second while it has rows
    std::atomic<bool> requestQueued_{false};
    bool dirty_ = false;
    bool drawing_ = false;  // item changes during a redraw are not the user's
    int activeSortColumn_ = 0;
    bool activeDescending_ = false;
    int redraws_ = 0;
};

}  // namespace corvane::ui
