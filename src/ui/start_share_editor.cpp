/*
 * Runs the share editor as a modal dialog at start-up, with the given folder as its path. Cancel
 * returns kCancelled. On OK it returns kAdded, and while the showShareInfo setting is on it first
 * shows the share's address, built from account 0's user name, the stored share name and the port.
 */
#include "ui/start_share_editor.h"

#include <QMessageBox>
#include <QPushButton>

#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/language.h"
#include "ui/icons.h"
#include "ui/share_address.h"
#include "ui/share_address_dialog.h"
#include "ui/share_editor.h"

namespace corvane::ui {

StartShareResult AddShareAtStart(const std::string& folder, int port) {
    RegisterUiResources();
    // Warnings get an OK button captioned from the language table rather than Qt's own text.
    const WarnFunction warn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setText(QString::fromStdString(config::Text("msgOK")));
        box.exec();
    };
    ShareEditor editor(accounts::Accounts(), 0, std::nullopt, config::AccessLogFile(config::CurrentSettings()), warn);
    editor.FollowPath();
    editor.SetPath(QString::fromStdString(folder));
    editor.activateWindow();
    if (editor.exec() != QDialog::Accepted) return StartShareResult::kCancelled;
    if (config::On(config::CurrentSettings().showShareInfo)) {
        const std::optional<accounts::Account> account = accounts::Accounts().SnapshotAt(0);
        // Without account 0 no address is shown, but the share still counts as added.
        if (account)
            ShowShareAddress(nullptr,
                             BuildLocalShareAddress(account->userName, editor.StoredName().toStdString(), port));
    }
    return StartShareResult::kAdded;
}

}  // namespace corvane::ui
