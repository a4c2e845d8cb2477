#pragma once
// The Shares page of the options window: the user selector with Add,
// Delete and Password above the list of the selected account's shares
// (date, name, path; a picture for the access and one for an invisible or
// disabled share), and Add, Change, Delete, Info and Statistic below it.
// A click on a column header sorts by that column (a second click on the
// same column reverses the order; the order lasts for the run and is not
// saved). Change, Delete, Info and Statistic act on the selected row and
// are enabled only while one is selected; a double click is Change. A
// folder dropped from the file manager opens the share editor with it.
//
// The page draws from snapshots of the account table and holds its lock
// only inside the table's own calls, never while a dialog is open.
//
// Main thread only.

#include <QWidget>
#include <functional>
#include <string_view>

#include "accounts/account_table.h"
#include "ui/options_window.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane::ui {

// What the page asks of its surroundings; each has a working default.
struct SharesPageHooks {
    WarnFunction warn;                                                  // a warning with OK
    std::function<bool(QWidget*, const QString&, const QString&)> ask;  // a yes/no question
    std::function<void(QWidget*, const QString&)> showAddress;          // the address dialog
    // The ftp address of a share: user name, share name.
    std::function<QString(std::string_view, std::string_view)> buildAddress;
    // Opens a statistics window on the share's details.
    std::function<void(const QString&)> openStatistics;
};

class SharesPage : public QWidget {
    Q_OBJECT
public:
    explicit SharesPage(accounts::AccountTable& table, QWidget* parent = nullptr);
    ~SharesPage() override;

    void SetHooks(SharesPageHooks hooks);
    // The port the server listens on, for the addresses the default hook
    // builds (until set: the port of the settings).
    void SetServerPort(int port) { serverPort_ = port; }
    void ApplyLanguageTexts();

    // Fills the user selector from the table, keeps CurrentAccount (0 when
    // it is gone) and shows that account's shares.
    void RefillUsers();
    // Rebuilds the list from the current account.
    void RefillShares();

    // Opens the share editor in its adding mode, with `folder` filled in
    // when given; true when a share was added. After an addition the
    // address dialog shows while the ShowShareInfo setting is on.
    bool AddShareInteractively(const QString& folder = {});

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int SelectedRow() const;
    void UpdateShareButtons();
    void UserSelected(int index);
    void ColumnClicked(int column);
    void ChangeShare();
    void DeleteShare();
    void ShowInfo();
    void ShowStatistics();
    void AddUser();
    void DeleteUser();
    void ChangePassword();
    QString RefusalOfUserName(const QString& name) const;

    accounts::AccountTable& table_;
    SharesPageHooks hooks_;
    int serverPort_ = -1;
    QLabel* userLabel_;
    QComboBox* users_;
    QPushButton* addUser_;
    QPushButton* deleteUser_;
    QPushButton* changePassword_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* change_;
    QPushButton* delete_;
    QPushButton* info_;
    QPushButton* statistic_;
};

}  // namespace corvane::ui
