#pragma once
// The dialog that adds a user (name, password, confirmation) or changes a
// user's password (the name shown, not editable). User names take letters
// and digits only; passwords any printable character, at most 127 bytes.
// OK is enabled while the name is not empty; it refuses a confirmation that
// differs from the password, and, through `checkName`, a name the account
// table would not take. Each refusal is a message; the dialog stays open.
//
// Main thread only.

#include <QDialog>
#include <functional>

#include "ui/options_window.h"

class QLineEdit;
class QPushButton;

namespace corvane::ui {

enum class UserDialogMode { kAddUser, kChangePassword };

class UserDialog : public QDialog {
    Q_OBJECT
public:
    // `checkName` returns the text of a refusal for a new user name, or an
    // empty text when the name may be used (adding mode only).
    UserDialog(UserDialogMode mode, const QString& userName, std::function<QString(const QString&)> checkName,
               WarnFunction warn, QWidget* parent = nullptr);

    QString UserName() const;
    QString Password() const;

public slots:
    void accept() override;

private:
    UserDialogMode mode_;
    std::function<QString(const QString&)> checkName_;
    WarnFunction warn_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QPushButton* ok_;
};

}  // namespace corvane::ui
