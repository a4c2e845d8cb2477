/*
 * Builds a modal share editor: a path row with a browse button, the name, two check boxes and
 * OK/Cancel. In changing mode, the fields are filled from original_. Name edits run CheckName,
 * which enables OK only while the session layer's name check on AccountForChecks reports kAdded.
 * Once deriveName_ is set, each path edit replaces the name with one derived from the path. accept
 * trims the path and then takes one of two routes: it checks the change and stores it through
 * StoreChange, or it hands the new share to session::AddShareFromEditor. Any result other than
 * kAdded shows a warning and keeps the dialog open.
 */
#include "ui/share_editor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "config/language.h"
#include "records/access_log.h"
#include "session/share_editing.h"
#include "ui/icons.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// QString::toStdString yields UTF-8, which the session and account calls receive.
std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

ShareEditor::ShareEditor(accounts::AccountTable& table, int accountIndex, std::optional<accounts::Share> original,
                         std::string logPath, WarnFunction warn, QWidget* parent)
    : QDialog(parent),
      table_(table),
      accountIndex_(accountIndex),
      original_(std::move(original)),
      logPath_(std::move(logPath)),
      warn_(std::move(warn)) {
    setObjectName(QStringLiteral("shareEditor"));
    setWindowTitle(Text(original_ ? "msgChangeShareFolder" : "msgAddShareFolder"));
    setWindowIcon(ProgramIcon());

    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("pathEdit"));
    path_->setMaxLength(static_cast<int>(accounts::kMaxShareText));
    path_->setMinimumWidth(320);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("browseButton"));
    connect(browse, &QToolButton::clicked, this, &ShareEditor::BrowseFolder);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browse);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("nameEdit"));
    name_->setMaxLength(static_cast<int>(accounts::kMaxShareText));
    fullControl_ = new QCheckBox(Text("msgEnableFullControl"), this);
    fullControl_->setObjectName(QStringLiteral("fullControl"));
    invisible_ = new QCheckBox(Text("msgInvisibleShare"), this);
    invisible_->setObjectName(QStringLiteral("invisibleShare"));

    auto* form = new QFormLayout;
    form->addRow(Text("msgPath"), pathRow);
    form->addRow(Text("msgName"), name_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Text("msgOK"));
    ok_->setObjectName(QStringLiteral("okButton"));
    // OK stays off until CheckName, at the end of the constructor, finds the name usable.
    ok_->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("msgCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ShareEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(fullControl_);
    layout->addWidget(invisible_);
    layout->addStretch();
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The fields are filled before textChanged is connected, so filling them runs neither
    // PathEdited nor CheckName. CheckName then runs once below.
    if (original_) {
        path_->setText(QString::fromStdString(original_->path));
        name_->setText(QString::fromStdString(original_->name));
        // A non-zero flag bit converts to true.
        fullControl_->setChecked(original_->flags & accounts::kShareFull);
        invisible_->setChecked(original_->flags & accounts::kShareInvisible);
    }
    connect(path_, &QLineEdit::textChanged, this, &ShareEditor::PathEdited);
    connect(name_, &QLineEdit::textChanged, this, &ShareEditor::CheckName);
    CheckName();
}

void ShareEditor::SetPath(const QString& path) { path_->setText(path); }

QString ShareEditor::StoredName() const { return name_->text(); }

// Re-runs the name check against the table as it is when the dialog appears. From then on, path
// edits propose the name, in changing mode too. This happens at every showing, and deriveName_ is
// never reset.
void ShareEditor::showEvent(QShowEvent* event) {
    CheckName();
    deriveName_ = true;
    QDialog::showEvent(event);
}

void ShareEditor::PathEdited(const QString& path) {
    // The proposed name overwrites whatever the user typed. Its setText fires textChanged, so
    // CheckName re-evaluates OK for the new name.
    if (deriveName_) name_->setText(QString::fromStdString(session::DeriveShareName(Utf8(path))));
}

accounts::Account ShareEditor::AccountForChecks() const {
    // A missing account gives an empty Account, so the checks then see no shares at all.
    accounts::Account account = table_.SnapshotAt(accountIndex_).value_or(accounts::Account{});
    if (original_) {
        // std::erase removes every share equal to original_, so the share being changed cannot
        // clash with its own name.
        std::erase(account.shares, *original_);
    }
    return account;
}

void ShareEditor::CheckName() {
    // Only kAdded counts as acceptable; every refusal code disables OK.
    ok_->setEnabled(session::CheckShareName(AccountForChecks(), Utf8(name_->text())) ==
                    session::ShareEditResult::kAdded);
}

void ShareEditor::BrowseFolder() {
    // The chooser starts at the typed path. Cancel returns an empty string, which leaves the field
    // as it was.
    const QString folder = QFileDialog::getExistingDirectory(this, Text("msgSelectShareFolder"), path_->text());
    if (!folder.isEmpty()) path_->setText(folder);
}

void ShareEditor::accept() {
    // The stored path has no trailing separator; the field shows it so (and,
    // while the name follows the path, the name follows the shortened path).
    const QString trimmed = QString::fromStdString(session::TrimSharePath(Utf8(path_->text())));
    // setText runs only when the trim changed something. When it does, PathEdited may derive a new
    // name, which is why the name is read only after this line.
    if (trimmed != path_->text()) path_->setText(trimmed);
    const std::string path = Utf8(trimmed);
    const std::string name = Utf8(name_->text());

    session::ShareEditResult result;
    if (original_) {
        // StoreChange receives the separate copy `checked` that was passed to CheckNewShare, not
        // `path` itself.
        std::string checked = path;
        result = session::CheckNewShare(AccountForChecks(), checked, name);
        // The checks passed, but storing failed (the original share was no longer there, or
        // AddShare refused), so the outcome is reported as kNotStored.
        if (result == session::ShareEditResult::kAdded && !StoreChange(checked, name)) {
            result = session::ShareEditResult::kNotStored;
        }
    } else {
        // In adding mode, checking, storing and recording are all done by the session call, with
        // the check boxes' values.
        result = session::AddShareFromEditor(table_, accountIndex_, path, name, fullControl_->isChecked(),
                                             invisible_->isChecked(), logPath_);
    }
    if (result != session::ShareEditResult::kAdded) {
        // Returning here keeps the dialog open with the user's input, so the user can correct the
        // refused folder or name.
        warn_(this, Text("msgExclamation"), QString::fromStdString(session::RefusalText(result)));
        return;
    }
    // The dialog closes as Accepted only after the share was stored.
    QDialog::accept();
}

bool ShareEditor::StoreChange(std::string path, const std::string& name) {
    bool stored = false;
    table_.EditAccount(
        accountIndex_,
        [&](accounts::Account& account) {
            // The share is found by equality with the copy taken when the editor opened. If it was
            // removed meanwhile, nothing is changed and stored stays false.
            const auto it = std::find(account.shares.begin(), account.shares.end(), *original_);
            if (it == account.shares.end()) return;
            // The share is copied before RemoveShare, which invalidates `it`.
            const accounts::Share kept = *it;
            const auto index = static_cast<int>(it - account.shares.begin());
            accounts::RemoveShare(account, index);
            stored = accounts::AddShare(account, name, path,
                                        session::ShareFlagsFor(fullControl_->isChecked(), invisible_->isChecked()));
            // If AddShare refuses, the old share goes back at its old position, so a failed change
            // leaves the account exactly as before.
            if (!stored) account.shares.insert(account.shares.begin() + index, kept);
        },
        /*save=*/false);
    // The account is saved to its file only after a successful replace, outside the edit callback.
    // The result of SaveAccountAt is not checked.
    if (!stored) return false;
    table_.SaveAccountAt(accountIndex_);
    records::AppendAccessRecord(
        logPath_, records::MakeAccessRecord(records::kKindShareChanged, "system", "system", "/" + name, path));
    return true;
}

}  // namespace corvane::ui
