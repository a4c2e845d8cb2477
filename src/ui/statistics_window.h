#pragma once
// The statistics window: six views of the access log on tabs, a period with
// one-click links, the host or share of the detail views, a text filter, a
// chart of the activity per day and the sortable list of rows, with export
// of the view as CSV. Each window owns its own copy of the log, loaded off
// the GUI thread when the window opens; tabs and period stay usable while
// it loads, and the first view shows when it is ready.
//
// The list is rebuilt only by Refresh, a change of view and the period
// links; changing a date, the filter or a selector waits for the next
// refresh. Texts come from the language table at every refresh.
//
// GUI thread only. The sort column and direction are one state for the
// whole run, shared by every statistics window.

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "stats/views.h"

class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTableView;

namespace corvane::ui {

class StatisticsModel;

// The sort state every statistics window uses, for the whole run.
stats::SortState& SharedSortState();

class StatisticsWindow : public QMainWindow {
    Q_OBJECT
public:
    // Starts loading the log at `logPath` at once.
    explicit StatisticsWindow(std::string logPath, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // The view to open on: a host picks Host details with that host, else a
    // share picks Share details with that share, else Hosts. A host or share
    // the log does not offer leaves the selector on its first item.
    void OpenOn(const std::string& host, const std::string& share);

    bool Loading() const { return loading_; }
    // Rebuilds the rows, captions, chart and status from the controls.
    void Refresh();
    // Sets the period to `daysBack` days before today through today, and refreshes.
    void ChoosePeriod(int daysBack);
    // Writes the view shown as CSV; false when the file cannot be written.
    bool ExportCsv(const QString& fileName) const;
    const StatisticsModel& Model() const { return *model_; }

signals:
    // A refresh has rebuilt the list (tests and the benchmark wait for it).
    void Refreshed();
    void LoadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void StartLoading();
    void TakeLoaded(std::shared_ptr<stats::Statistics> loaded);
    void StartRanking();
    void ChangeView();
    void ApplyTexts();
    void ApplyWidths();
    void BuildChart();
    void DrawChart();
    void ShowPosition();
    void ClickColumn(int column);
    void OpenRow(const QModelIndex& index);
    void AskExport();
    void SelectIn(QComboBox* box, const std::string& text);
    stats::View CurrentView() const;

    std::string logPath_;
    std::shared_ptr<stats::Statistics> statistics_;
    StatisticsModel* model_ = nullptr;
    bool loading_ = true;  // from construction until the loader hands over the table
    bool refreshWaiting_ = false;
    std::string wantedHost_;
    std::string wantedShare_;

    QTabBar* tabs_ = nullptr;
    QLabel* selectPeriod_ = nullptr;
    std::vector<QLabel*> links_;
    QLabel* period_ = nullptr;
    QLabel* from_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QLabel* to_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QLabel* hostLabel_ = nullptr;
    QComboBox* hosts_ = nullptr;
    QLabel* shareLabel_ = nullptr;
    QComboBox* shares_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QComboBox* filterType_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* export_ = nullptr;
    QChartView* chart_ = nullptr;
    QLineSeries* daySeries_ = nullptr;
    QDateTimeAxis* dayAxis_ = nullptr;
    QValueAxis* countAxis_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

// Opens a new statistics window on the program's access log, maximised and
// not modal; it deletes itself when closed. Callers: the tray menu (both
// empty), the Shares page (the share's name), the connection pages (the
// selected row's address).
StatisticsWindow* OpenStatistics(const std::string& host, const std::string& share);

}  // namespace corvane::ui
