/*
 * Builds the dialog that shows a share's address: a centred explanation, the address as a
 * clickable link, the same address as a QR code, and a bottom row with the "don't show" check box,
 * a copy button and OK. The constructor keeps the address in address_, so CopyToClipboard can put
 * it on the clipboard later. DontShowToggled writes the inverse of the check box into the current
 * settings at every toggle. ShowShareAddress creates one dialog on the stack and runs it modally.
 */
#include "ui/share_address_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "config/current_settings.h"
#include "config/language.h"
#include "ui/icons.h"
#include "ui/qr_code.h"

namespace corvane::ui {

namespace {

// Looks up the language text for `key` and turns the std::string into a QString.
QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

}  // namespace

ShareAddressDialog::ShareAddressDialog(const QString& address, QWidget* parent) : QDialog(parent), address_(address) {
    setObjectName(QStringLiteral("shareAddressDialog"));
    setWindowTitle(Text("msgInfoFormCaption"));
    setWindowIcon(ProgramIcon());

    auto* explanation = new QLabel(Text("msgInformationText"), this);
    explanation->setObjectName(QStringLiteral("infoText"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);

    // A rich-text link: the style's link colour, underlined, hand cursor. It
    // takes no keyboard focus, so Enter always reaches OK.
    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("addressLink"));
    link_->setAlignment(Qt::AlignCenter);
    link_->setTextFormat(Qt::RichText);
    // The address is HTML-escaped both in the href and in the shown text, so characters such as &
    // or < in it cannot break the link's markup.
    link_->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    link_->setFocusPolicy(Qt::NoFocus);
    QFont bigger = link_->font();
    // Enlarges the label's font by a fifth; a 10 point font becomes 12 points.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.2);
    link_->setFont(bigger);
    // linkActivated delivers the href, and the lambda passes it to the desktop's handler. The
    // result of openUrl is ignored.
    connect(link_, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });

    // The same address as a QR code, for a phone's FTP client to scan.
    auto* qrCode = new QLabel(this);
    qrCode->setObjectName(QStringLiteral("qrCode"));
    qrCode->setAlignment(Qt::AlignCenter);
    const QPixmap code = QrCodePixmap(address, 4);
    qrCode->setPixmap(code);
    // A null pixmap hides the label, so the layout leaves no empty gap where the code would be.
    qrCode->setVisible(!code.isNull());

    auto* copy = new QPushButton(Text("msgCopyToClipboard"), this);
    copy->setObjectName(QStringLiteral("copyButton"));
    connect(copy, &QPushButton::clicked, this, &ShareAddressDialog::CopyToClipboard);

    dontShow_ = new QCheckBox(Text("msgDontShowInfo"), this);
    dontShow_->setObjectName(QStringLiteral("dontShowInfo"));
    // The box starts checked exactly when showShareInfo is off.
    dontShow_->setChecked(!config::On(config::CurrentSettings().showShareInfo));
    connect(dontShow_, &QCheckBox::toggled, this, &ShareAddressDialog::DontShowToggled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text("msgOK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(dontShow_);
    bottom->addStretch();
    bottom->addWidget(copy);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(6);
    layout->addWidget(link_);
    layout->addWidget(qrCode);
    layout->addSpacing(6);
    layout->addLayout(bottom);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With a fixed-size dialog, this minimum width decides where the explanation wraps.
    explanation->setMinimumWidth(360);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
}

void ShareAddressDialog::CopyToClipboard() { QApplication::clipboard()->setText(address_); }

void ShareAddressDialog::DontShowToggled(bool checked) {
    // Stores 0 when checked and 1 when not. The change reaches the current settings at once, so it
    // holds however the dialog is closed.
    config::UpdateCurrentSettings([checked](config::Settings& s) { s.showShareInfo = checked ? 0 : 1; });
}

void ShowShareAddress(QWidget* parent, const QString& address) {
    ShareAddressDialog dialog(address, parent);
    // exec blocks until the dialog closes; the result is ignored, and the dialog is destroyed on
    // return.
    dialog.exec();
}

}  // namespace corvane::ui
