/*
 * Implements the Shares page widget: a user toolbar, a flat three-column list of the current
 * account's shares, and a row of share buttons. RefillUsers fills the combo from the table and
 * calls UserSelected. UserSelected enables buttons, makes that account current in the table and
 * calls RefillShares, which rebuilds every row from a fresh snapshot. The list's own sorting is
 * never switched on, so row i is always share i of the account; SelectedRow's index therefore
 * serves directly as a share index. Header clicks sort the account itself in the table. Every
 * action that changes the table refills afterwards. Message boxes, the address dialog, the address
 * builder and statistics all go through hooks_, and SetHooks fills any empty hook with the default
 * one.
 */
#include "ui/shares_page.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/current_settings.h"
#include "config/language.h"
#include "platform/ascii.h"
#include "session/share_editing.h"
#include "ui/share_address.h"
#include "ui/share_address_dialog.h"
#include "ui/share_editor.h"
#include "ui/statistics_window.h"
#include "ui/user_dialog.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// Read from the current settings at each call, so a changed log file setting applies to the next
// edit.
std::string LogPath() { return config::AccessLogFile(config::CurrentSettings()); }

// Uses the desktop theme's icon when the theme has it, else the bundled resource.
QIcon ShareIcon(const char* themeName, const char* fallback) {
    return QIcon::fromTheme(QString::fromLatin1(themeName), QIcon(QString::fromLatin1(fallback)));
}

// Full access wins over read-only; a share with neither bit gets a null icon.
QIcon AccessIcon(std::int32_t flags) {
    if (flags & accounts::kShareFull) return ShareIcon("folder-publicshare", ":/ui/icons/share-full.svg");
    if (flags & accounts::kShareRead) return ShareIcon("folder-remote", ":/ui/icons/share-read.svg");
    return {};
}

// Disabled wins over invisible; neither bit gives a null icon.
QIcon StateIcon(std::int32_t flags) {
    if (flags & accounts::kShareDisabled) return ShareIcon("dialog-cancel", ":/ui/icons/share-disabled.svg");
    if (flags & accounts::kShareInvisible) return ShareIcon("view-hidden", ":/ui/icons/share-invisible.svg");
    return {};
}

// Day, month and year, zero-padded to 2, 2 and 4 digits: day 5 and month 3 begin "05-03-".
QString DateText(const platform::SystemTime& added) {
    return QStringLiteral("%1-%2-%3")
        .arg(added.day, 2, 10, QLatin1Char('0'))
        .arg(added.month, 2, 10, QLatin1Char('0'))
        .arg(added.year, 4, 10, QLatin1Char('0'));
}

// Case-insensitive ASCII comparison, so "Anonymous" also counts.
bool IsAnonymous(const QString& userName) { return platform::EqualsAsciiNoCase(userName.toStdString(), "anonymous"); }

// The default hooks; the address hook reads the page's server port.
SharesPageHooks DefaultHooks(const int* serverPort) {
    SharesPageHooks hooks;
    hooks.warn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setText(Text("msgOK"));
        box.exec();
    };
    hooks.ask = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        // No is the default, so Enter does not delete.
        box.setDefaultButton(QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(Text("msgDelete"));
        box.button(QMessageBox::No)->setText(Text("msgCancel"));
        return box.exec() == QMessageBox::Yes;
    };
    hooks.showAddress = &ShowShareAddress;
    hooks.openStatistics = [](const QString& share) { OpenStatistics("", share.toStdString()); };
    // The lambda holds a pointer to the page's serverPort_ and reads it at each call. The initial
    // -1 means SetServerPort was not called, and the settings' ftpPort is used instead.
    hooks.buildAddress = [serverPort](std::string_view user, std::string_view share) {
        const int port = *serverPort >= 0 ? *serverPort : config::CurrentSettings().ftpPort;
        return BuildLocalShareAddress(user, share, port);
    };
    return hooks;
}

// The caption is set later by ApplyLanguageTexts, so a language change can rename every button.
QPushButton* Button(QWidget* parent, const char* objectName) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

}  // namespace

SharesPage::SharesPage(accounts::AccountTable& table, QWidget* parent)
    : QWidget(parent), table_(table), hooks_(DefaultHooks(&serverPort_)) {
    userLabel_ = new QLabel(this);
    users_ = new QComboBox(this);
    users_->setObjectName(QStringLiteral("userSelector"));
    users_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    users_->setMinimumContentsLength(12);
    // The label's mnemonic moves focus to the user selector.
    userLabel_->setBuddy(users_);
    addUser_ = Button(this, "addUserButton");
    deleteUser_ = Button(this, "deleteUserButton");
    changePassword_ = Button(this, "passwordButton");
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(userLabel_);
    toolbar->addWidget(users_, 1);
    toolbar->addWidget(addUser_);
    toolbar->addWidget(deleteUser_);
    toolbar->addWidget(changePassword_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("shareList"));
    list_->setColumnCount(3);
    // A flat list with whole-row single selection and no in-place editing, so a row stands for one
    // share.
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The headers are clickable and show an indicator, but the widget's own sorting stays off.
    // ColumnClicked sorts the account in the table instead, so row order keeps matching share
    // order.
    list_->header()->setSectionsClickable(true);
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 110);
    list_->setColumnWidth(1, 160);

    add_ = Button(this, "addShareButton");
    change_ = Button(this, "changeShareButton");
    delete_ = Button(this, "deleteShareButton");
    info_ = Button(this, "infoShareButton");
    statistic_ = Button(this, "statisticShareButton");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add_, change_, delete_, info_, statistic_}) buttons->addWidget(button);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(toolbar);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // RefillUsers blocks this signal while refilling and calls UserSelected itself once.
    connect(users_, &QComboBox::currentIndexChanged, this, &SharesPage::UserSelected);
    connect(addUser_, &QPushButton::clicked, this, &SharesPage::AddUser);
    connect(deleteUser_, &QPushButton::clicked, this, &SharesPage::DeleteUser);
    connect(changePassword_, &QPushButton::clicked, this, &SharesPage::ChangePassword);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &SharesPage::ColumnClicked);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &SharesPage::UpdateShareButtons);
    // The item and column of the double click are dropped; ChangeShare acts on the selection.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &SharesPage::ChangeShare);
    // A lambda, because clicked's bool could not be passed as AddShareInteractively's folder; here
    // the folder stays empty.
    connect(add_, &QPushButton::clicked, this, [this] { AddShareInteractively(); });
    connect(change_, &QPushButton::clicked, this, &SharesPage::ChangeShare);
    connect(delete_, &QPushButton::clicked, this, &SharesPage::DeleteShare);
    connect(info_, &QPushButton::clicked, this, &SharesPage::ShowInfo);
    connect(statistic_, &QPushButton::clicked, this, &SharesPage::ShowStatistics);

    setAcceptDrops(true);
    ApplyLanguageTexts();
    RefillUsers();
}

SharesPage::~SharesPage() = default;

void SharesPage::SetHooks(SharesPageHooks hooks) {
    const SharesPageHooks defaults = DefaultHooks(&serverPort_);
    // Only the hooks the caller left empty take the defaults, so a caller may replace just some of
    // them.
    if (!hooks.warn) hooks.warn = defaults.warn;
    if (!hooks.ask) hooks.ask = defaults.ask;
    if (!hooks.showAddress) hooks.showAddress = defaults.showAddress;
    if (!hooks.buildAddress) hooks.buildAddress = defaults.buildAddress;
    if (!hooks.openStatistics) hooks.openStatistics = defaults.openStatistics;
    hooks_ = std::move(hooks);
    // Statistic's enabled state depends on the openStatistics hook, so the buttons are recomputed.
    UpdateShareButtons();
}

void SharesPage::ApplyLanguageTexts() {
    userLabel_->setText(Text("msgUsername"));
    addUser_->setText(Text("msgAdd"));
    deleteUser_->setText(Text("msgDelete"));
    changePassword_->setText(Text("msgPassword"));
    list_->setHeaderLabels({Text("msgDate"), Text("msgName"), Text("msgPath")});
    add_->setText(Text("msgAdd"));
    change_->setText(Text("msgChange"));
    delete_->setText(Text("msgDelete"));
    info_->setText(Text("msgInfo"));
    statistic_->setText(Text("msgStatistic"));
}

void SharesPage::RefillUsers() {
    const std::vector<std::string> names = table_.UserNames();
    int current = table_.CurrentAccount();
    // An out-of-range current account falls back to the first name, or to -1 when there are none.
    // For example, 3 names with current 5 give 0.
    if (current < 0 || current >= static_cast<int>(names.size())) current = names.empty() ? -1 : 0;
    {
        // Blocks currentIndexChanged, so clearing and adding items do not run UserSelected for
        // each intermediate index.
        const QSignalBlocker blocker(users_);
        users_->clear();
        for (const std::string& name : names) users_->addItem(QString::fromStdString(name));
        users_->setCurrentIndex(current);
    }
    // Called explicitly so the shares are shown even when the index did not change.
    UserSelected(current);
}

void SharesPage::UserSelected(int index) {
    // Without an account (the table is not loaded yet) nothing can be edited.
    const bool editable = index >= 0 && !IsAnonymous(users_->itemText(index));
    deleteUser_->setEnabled(editable);
    changePassword_->setEnabled(editable);
    add_->setEnabled(index >= 0);
    // The table's current account changes only for a real index.
    if (index >= 0) table_.SetCurrentAccount(index);
    RefillShares();
}

void SharesPage::RefillShares() {
    const std::optional<accounts::Account> account = table_.SnapshotAt(table_.CurrentAccount());
    // Painting is paused while all rows are rebuilt.
    list_->setUpdatesEnabled(false);
    list_->clear();
    if (account) {
        for (const accounts::Share& share : account->shares) {
            auto* row = new QTreeWidgetItem(list_);
            row->setText(0, DateText(share.added));
            row->setIcon(0, AccessIcon(share.flags));
            row->setText(1, QString::fromStdString(share.name));
            row->setIcon(1, StateIcon(share.flags));
            row->setText(2, QString::fromStdString(share.path));
        }
        const int key = account->shareSortKey;
        // The stored key is the column plus one (see ColumnClicked), so key 2 marks column 1. Any
        // other key clears the indicator.
        if (key >= accounts::kSortByAdded && key <= accounts::kSortByPath) {
            list_->header()->setSortIndicator(
                key - 1, account->shareSortDescending == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        } else {
            list_->header()->setSortIndicator(-1, Qt::AscendingOrder);
        }
    }
    list_->setUpdatesEnabled(true);
    UpdateShareButtons();
}

int SharesPage::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // The row number is also the index into the account's shares, because the list keeps the
    // account's order.
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

void SharesPage::UpdateShareButtons() {
    const bool selected = SelectedRow() >= 0;
    change_->setEnabled(selected);
    delete_->setEnabled(selected);
    info_->setEnabled(selected);
    // Statistic also needs an openStatistics hook.
    statistic_->setEnabled(selected && static_cast<bool>(hooks_.openStatistics));
}

void SharesPage::ColumnClicked(int column) {
    table_.EditAccount(
        table_.CurrentAccount(),
        [column](accounts::Account& account) {
            // A second click on the column already sorted ascending reverses it. For example, key
            // 2 ascending, then a click on column 1, gives key 2 descending; a further click gives
            // ascending again, and a click on column 0 gives key 1 ascending.
            const bool reverse = account.shareSortKey == column + 1 && account.shareSortDescending == 0;
            account.shareSortKey = column + 1;
            account.shareSortDescending = reverse ? 1 : 0;
            // The shares are reordered in the table's account, not saved to its file, and the
            // refill shows the new order.
            accounts::SortShares(account);
        },
        /*save=*/false);
    RefillShares();
}

bool SharesPage::AddShareInteractively(const QString& folder) {
    const int accountIndex = table_.CurrentAccount();
    // The editor receives the page's warn hook, so its refusals use the same warning as the page.
    ShareEditor editor(table_, accountIndex, std::nullopt, LogPath(), hooks_.warn, this);
    if (!folder.isEmpty()) {
        // FollowPath comes before SetPath, so the dropped folder immediately proposes the share's
        // name.
        editor.FollowPath();
        editor.SetPath(folder);
    }
    if (editor.exec() != QDialog::Accepted) return false;
    RefillShares();
    // The setting is read after the editor closes, so it is current.
    if (config::On(config::CurrentSettings().showShareInfo)) {
        // The account index captured before the editor opened is used, and StoredName comes from
        // the closed editor's name field.
        const std::optional<accounts::Account> account = table_.SnapshotAt(accountIndex);
        if (account) {
            hooks_.showAddress(this, hooks_.buildAddress(account->userName, editor.StoredName().toStdString()));
        }
    }
    return true;
}

void SharesPage::ChangeShare() {
    const int row = SelectedRow();
    const int accountIndex = table_.CurrentAccount();
    const std::optional<accounts::Account> account = table_.SnapshotAt(accountIndex);
    // Returns if there is no selection, or if the account or the row no longer exists in the fresh
    // snapshot.
    if (row < 0 || !account || row >= static_cast<int>(account->shares.size())) return;
    // The editor receives a copy of the selected share as `original`, which it later finds again
    // by equality.
    ShareEditor editor(table_, accountIndex, account->shares[static_cast<std::size_t>(row)], LogPath(), hooks_.warn,
                       this);
    editor.exec();
    // Refills whatever the editor's result was.
    RefillShares();
}

void SharesPage::DeleteShare() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Removing, saving and logging are left to the session call. The row number serves as the
    // share index, and the result is ignored.
    session::DeleteShareFromPage(table_, table_.CurrentAccount(), row, LogPath());
    RefillShares();
}

void SharesPage::ShowInfo() {
    const int row = SelectedRow();
    const std::optional<accounts::Account> account = table_.SnapshotAt(table_.CurrentAccount());
    if (row < 0 || !account || row >= static_cast<int>(account->shares.size())) return;
    hooks_.showAddress(this,
                       hooks_.buildAddress(account->userName, account->shares[static_cast<std::size_t>(row)].name));
}

void SharesPage::ShowStatistics() {
    const int row = SelectedRow();
    if (row < 0 || !hooks_.openStatistics) return;
    // The share's name is taken from column 1 of the selected row.
    hooks_.openStatistics(list_->topLevelItem(row)->text(1));
}

QString SharesPage::RefusalOfUserName(const QString& name) const {
    // A name already in the table, or a full table, is refused. The empty QString below means the
    // name is acceptable.
    if (table_.FindAccount(name.toStdString()) >= 0 || table_.Count() >= accounts::kMaxAccounts) {
        return Text("msgUserNameRefused");
    }
    return {};
}

void SharesPage::AddUser() {
    UserDialog dialog(
        UserDialogMode::kAddUser, QString(), [this](const QString& name) { return RefusalOfUserName(name); },
        hooks_.warn, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // AddAccount can still refuse, with a negative index, after the dialog's own check.
    const int index = table_.AddAccount(dialog.UserName().toStdString(), dialog.Password().toStdString());
    if (index < 0) {
        hooks_.warn(this, Text("msgError"), Text("msgUserNameRefused"));
        return;
    }
    // The table keeps an account whose file could not be written; the user
    // must hear of it, or the account would vanish at the next start.
    if (table_.SaveAccountAt(index) < 0) hooks_.warn(this, Text("msgError"), Text("msgAccountNotSaved"));
    // Refills so the new user appears in the selector.
    RefillUsers();
}

void SharesPage::DeleteUser() {
    const int index = users_->currentIndex();
    if (index < 0 || IsAnonymous(users_->currentText())) return;
    if (!hooks_.ask(this, Text("msgDelete"),
                    users_->currentText() + QStringLiteral(": ") + Text("msgDeleteUserQuestion"))) {
        return;
    }
    // Runs only after the user chose Delete in the question.
    table_.DeleteAccount(index);
    RefillUsers();
}

void SharesPage::ChangePassword() {
    const int index = users_->currentIndex();
    if (index < 0 || IsAnonymous(users_->currentText())) return;
    UserDialog dialog(UserDialogMode::kChangePassword, users_->currentText(), {}, hooks_.warn, this);
    if (dialog.exec() == QDialog::Accepted) {
        const std::string password = dialog.Password().toStdString();
        // The password is changed without saving inside the edit and saved separately, so a failed
        // write can be reported.
        table_.EditAccount(
            index, [&password](accounts::Account& account) { account.password = password; },
            /*save=*/false);
        if (table_.SaveAccountAt(index) < 0) hooks_.warn(this, Text("msgError"), Text("msgAccountNotSaved"));
    }
    // Refills whether or not the dialog was accepted.
    RefillUsers();
}

void SharesPage::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            // The drag is accepted if at least one URL is a local folder; otherwise it is not
            // accepted at all.
            event->acceptProposedAction();
            return;
        }
    }
}

void SharesPage::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only the first local folder among the dropped URLs is used.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            event->acceptProposedAction();
            const QString folder = url.toLocalFile();
            // The editor is modal: open it after the drop has finished.
            QMetaObject::invokeMethod(
                this, [this, folder] { AddShareInteractively(folder); }, Qt::QueuedConnection);
            return;
        }
    }
}

}  // namespace corvane::ui
