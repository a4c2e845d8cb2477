#pragma once
// The block dialog: one block rule, an IP address and/or a user name, and
// whether the rule is enabled. Created for each use and shown modally by the
// Blocked page's Add and Change and by the Block buttons of the Active and
// Last pages; the caller fills the fields first and reads them after OK.
//
// OK (and Enter in the user-name field) needs at least one non-empty field,
// so no rule that matches everyone is ever added; a dialog opened with
// values has OK enabled. The address must be an IPv4 or IPv6 address: OK
// with anything else names the fault in a message and keeps the dialog open.
// Enter in the address field moves on to the user name.
//
// Main thread only.

#include <QDialog>

#include "ui/options_window.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

namespace corvane::ui {

class BlockDialog : public QDialog {
    Q_OBJECT
public:
    BlockDialog(WarnFunction warn, QWidget* parent = nullptr);

    void SetRule(const QString& address, const QString& user, bool enabled);
    QString Address() const;
    QString User() const;
    bool Enabled() const;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateOk();

    WarnFunction warn_;
    QLineEdit* address_;
    QLineEdit* user_;
    QCheckBox* enabled_;
    QDialogButtonBox* buttons_;
};

// True for an IPv4 or IPv6 address text.
bool IsIpAddress(const QString& text);

}  // namespace corvane::ui
