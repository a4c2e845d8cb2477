/*
 * Builds a fixed-size form for a user name, a password and its confirmation, with OK and Cancel
 * buttons. Validators restrict what can be typed, and a textChanged handler keeps OK enabled only
 * for a non-empty name. The overridden accept runs the remaining checks, reports each failure
 * through the warn callback and closes only when all of them pass. The caller reads UserName and
 * Password after the dialog is accepted.
 */
#include "ui/user_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "accounts/account.h"
#include "config/language.h"
#include "ui/icons.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

QLineEdit* PasswordEdit(QWidget* parent, const char* objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setEchoMode(QLineEdit::Password);
    // maxLength counts characters, not bytes; accept checks the UTF-8 byte length separately.
    edit->setMaxLength(static_cast<int>(accounts::kMaxUserText));
    // Any printable character: control characters cannot be typed at a
    // client's password prompt anyway.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\x00-\\x1f\\x7f]*")), edit));
    return edit;
}

}  // namespace

UserDialog::UserDialog(UserDialogMode mode, const QString& userName, std::function<QString(const QString&)> checkName,
                       WarnFunction warn, QWidget* parent)
    : QDialog(parent), mode_(mode), checkName_(std::move(checkName)), warn_(std::move(warn)) {
    setObjectName(QStringLiteral("userDialog"));
    setWindowTitle(Text(mode == UserDialogMode::kAddUser ? "msgAddUser" : "msgChangeUserPassword"));
    setWindowIcon(ProgramIcon());

    name_ = new QLineEdit(userName, this);
    name_->setObjectName(QStringLiteral("userNameEdit"));
    name_->setMaxLength(static_cast<int>(accounts::kMaxUserText));
    // Letters and digits only: the name is also the account file's name.
    name_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), name_));
    // In change-password mode the name is shown but cannot be edited.
    name_->setEnabled(mode == UserDialogMode::kAddUser);
    password_ = PasswordEdit(this, "passwordEdit");
    confirmation_ = PasswordEdit(this, "confirmationEdit");

    auto* form = new QFormLayout;
    form->addRow(Text("msgUsername"), name_);
    form->addRow(Text("msgPassword"), password_);
    form->addRow(Text("msgConfirmation"), confirmation_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Text("msgOK"));
    ok_->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("msgCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    // Routed to the overridden accept, so OK runs the checks before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &UserDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // SetFixedSize makes the dialog exactly as large as its layout and not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    name_->setMinimumWidth(240);

    // OK follows the name field. The handler is called once right away, so an empty starting name
    // starts with OK disabled.
    const auto nameChanged = [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); };
    connect(name_, &QLineEdit::textChanged, this, nameChanged);
    nameChanged(name_->text());
    // The name is fixed in this mode, so typing starts in the password field.
    if (mode == UserDialogMode::kChangePassword) password_->setFocus();
}

QString UserDialog::UserName() const { return name_->text(); }

QString UserDialog::Password() const { return password_->text(); }

void UserDialog::accept() {
    if (password_->text() != confirmation_->text()) {
        warn_(this, Text("msgError"), Text("msgPasswordNotConfirmed"));
        return;
    }
    // A password within maxLength can still exceed the byte limit: 100 Cyrillic letters are 100
    // characters but 200 UTF-8 bytes.
    if (password_->text().toUtf8().size() > static_cast<qsizetype>(accounts::kMaxUserText)) {
        warn_(this, Text("msgError"), Text("msgPasswordTooLong"));
        return;
    }
    // Only new names are checked, and only when a checker was given; an empty refusal text means
    // the name is accepted.
    if (mode_ == UserDialogMode::kAddUser && checkName_) {
        const QString refusal = checkName_(name_->text());
        if (!refusal.isEmpty()) {
            warn_(this, Text("msgError"), refusal);
            return;
        }
    }
    // Reached only when every check passed; each failure above returns and leaves the dialog open.
    QDialog::accept();
}

}  // namespace corvane::ui
