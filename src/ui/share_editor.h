#pragma once
// The share editor: a folder (typed or browsed), the share's name, full
// control and invisible. In its adding mode OK adds the share to the account;
// in its changing mode it edits a copy of one share, which stays served
// unchanged while the dialog is open, and OK replaces it in one step (with
// the current date), Cancel leaves it exactly as it was. The checks are the
// share-editing ones of the session layer (session/share_editing.h): OK is
// enabled only while the name may be used, and a refused folder is named in
// a warning while the dialog stays open with the user's input. Each
// accepted change is saved to the account's file and recorded (kind 49).
//
// While the name follows the path (from the first showing on, or at once
// after FollowPath), every edit of the path proposes the folder's name.
//
// Main thread only; the account table's lock is never held while the dialog
// waits for the user.

#include <QDialog>
#include <optional>
#include <string>

#include "accounts/account.h"
#include "accounts/account_table.h"
#include "ui/options_window.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

class ShareEditor : public QDialog {
    Q_OBJECT
public:
    // Adds to (no `original`) or changes `original` of the account at
    // `accountIndex`; records go to the access log at `logPath`.
    ShareEditor(accounts::AccountTable& table, int accountIndex, std::optional<accounts::Share> original,
                std::string logPath, WarnFunction warn, QWidget* parent = nullptr);

    bool IsAdding() const { return !original_; }
    // The name follows the path from now on (the command line's /ADD sets
    // it before it fills in the folder).
    void FollowPath() { deriveName_ = true; }
    void SetPath(const QString& path);
    // The name of the share that OK stored.
    QString StoredName() const;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PathEdited(const QString& path);
    void CheckName();
    void BrowseFolder();
    // The account as the checks see it: in the changing mode without the
    // share being changed.
    accounts::Account AccountForChecks() const;
    bool StoreChange(std::string path, const std::string& name);

    accounts::AccountTable& table_;
    int accountIndex_;
    std::optional<accounts::Share> original_;
    std::string logPath_;
    WarnFunction warn_;
    bool deriveName_ = false;

    QLineEdit* path_;
    QLineEdit* name_;
    QCheckBox* fullControl_;
    QCheckBox* invisible_;
    QPushButton* ok_;
};

}  // namespace corvane::ui
