/*
 * Builds the block-rule dialog in code: two filtered line edits, an enabled box, and OK/Cancel.
 * UpdateOk keeps OK enabled only while a field has text. An event filter turns Enter into moving
 * on or accepting. accept checks the address with IsIpAddress before closing and reports a bad one
 * through the injected warn function.
 */
#include "ui/block_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "config/language.h"
#include "ui/icons.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

}  // namespace

bool IsIpAddress(const QString& text) {
    QHostAddress address;
    // A scope suffix (fe80::1%eth0) never equals a session's peer text, and
    // the short IPv4 forms (1.2.3) are not what a session's peer shows.
    if (text.contains(QLatin1Char('%'))) return false;
    if (!text.contains(QLatin1Char(':')) && text.count(QLatin1Char('.')) != 3) return false;
    return address.setAddress(text);
}

BlockDialog::BlockDialog(WarnFunction warn, QWidget* parent) : QDialog(parent), warn_(std::move(warn)) {
    setObjectName(QStringLiteral("blockDialog"));
    setWindowTitle(Text("msgBlockConnectionsCaption"));
    setWindowIcon(ProgramIcon());
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("addressEdit"));
    // Hex digits, dots and colons: what IPv4 and IPv6 texts are made of.
    address_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f.:]*")), address_));
    // The address field is at least thirty digit widths wide in the current font.
    address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30);
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("userEdit"));
    // User names are limited to ASCII letters and digits; the validator refuses any other
    // keystroke or pasted text.
    user_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), user_));
    enabled_ = new QCheckBox(Text("msgEnableBlock"), this);
    enabled_->setObjectName(QStringLiteral("enableBox"));
    enabled_->setChecked(true);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(Text("msgOK"));
    buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(Text("msgCancel"));
    buttons_->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QFormLayout;
    form->addRow(Text("msgByIP"), address_);
    form->addRow(Text("msgByUsername"), user_);
    form->addRow(QString(), enabled_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons_);
    // Fixed size: the dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(address_, user_);
    setTabOrder(user_, enabled_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &BlockDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &BlockDialog::reject);
    connect(address_, &QLineEdit::textChanged, this, &BlockDialog::UpdateOk);
    connect(user_, &QLineEdit::textChanged, this, &BlockDialog::UpdateOk);
    // The filter sees the fields' key presses first, so Enter is handled in eventFilter instead of
    // reaching the dialog's default button.
    address_->installEventFilter(this);
    user_->installEventFilter(this);
    // Run once here so that an empty dialog opens with OK disabled.
    UpdateOk();
}

void BlockDialog::SetRule(const QString& address, const QString& user, bool enabled) {
    address_->setText(address);
    user_->setText(user);
    enabled_->setChecked(enabled);
    // Run explicitly so that the OK state follows the filled values without depending on the
    // edits' signals.
    UpdateOk();
}

QString BlockDialog::Address() const { return address_->text(); }
QString BlockDialog::User() const { return user_->text(); }
bool BlockDialog::Enabled() const { return enabled_->isChecked(); }

void BlockDialog::UpdateOk() {
    // Either field may be empty, but not both.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!address_->text().isEmpty() || !user_->text().isEmpty());
}

bool BlockDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the address field only moves focus to the user name. Elsewhere it accepts
            // only while OK is enabled. Returning true consumes the key either way.
            if (watched == address_) {
                user_->setFocus();
            } else if (buttons_->button(QDialogButtonBox::Ok)->isEnabled()) {
                accept();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BlockDialog::accept() {
    // accept is a public slot, so the both-empty case is checked here as well as by the disabled
    // OK button.
    if (address_->text().isEmpty() && user_->text().isEmpty()) return;
    // An empty address is allowed when a user name is given; only a non-empty address must parse.
    // On failure the dialog stays open with the address selected, so typing replaces it.
    if (!address_->text().isEmpty() && !IsIpAddress(address_->text())) {
        warn_(this, windowTitle(), Text("msgNotAnIpAddress").arg(address_->text()));
        address_->setFocus();
        address_->selectAll();
        return;
    }
    QDialog::accept();
}

}  // namespace corvane::ui
