#pragma once
// The dialog that shows a share's ftp address: an explanation, the address
// as a link (a click hands it to the desktop's handler for ftp addresses)
// and as a QR code (when the program was built with the QR library), a
// button that copies it to the clipboard, and "Don`t show again", which
// switches off the dialog after adding a share (the ShowShareInfo setting,
// changed at once in the current settings).
//
// Main thread only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace corvane::ui {

class ShareAddressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShareAddressDialog(const QString& address, QWidget* parent = nullptr);

    QString Address() const { return address_; }

private:
    void CopyToClipboard();
    void DontShowToggled(bool checked);

    QString address_;
    QLabel* link_;
    QCheckBox* dontShow_;
};

// Shows the dialog modally for `address`.
void ShowShareAddress(QWidget* parent, const QString& address);

}  // namespace corvane::ui
