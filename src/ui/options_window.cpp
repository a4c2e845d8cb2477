/*
 * Builds the four-page options dialog and runs its show, OK and Cancel paths against the
 * process-wide settings, network values, accounts and autostart entry. The page list rows, the
 * page stack and OptionsPageIndex share one order, so a row number is also a page number. Each
 * show reloads the Options page from the current records, so anything typed before a Cancel is
 * dropped. accept() checks the page, then applies and saves it. reject() and the close box share
 * one path, which consults confirmExit_ when it is set.
 */
#include "ui/options_window.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShortcut>

#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/language.h"
#include "config/network.h"
#include "platform/autostart.h"
#include "platform/data_folder.h"
#include "ui/about_page.h"
#include "ui/connections_page.h"
#include "ui/icons.h"
#include "ui/options_page.h"
#include "ui/shares_page.h"
#include "ui_options_window.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// The page's picture, drawn the same when its item is selected: the style's
// tint of a selected icon would sink a blue picture into the highlight.
QIcon PageIcon(const char* themeName, const char* fallback) {
    const QIcon source = QIcon::fromTheme(QString::fromLatin1(themeName), QIcon(QString::fromLatin1(fallback)));
    QIcon icon;
    // Each size is rendered once and the same pixmap is given for the Normal and Selected modes,
    // leaving the style no separate selected picture to tint.
    for (const int size : {16, 24, 32, 48, 64}) {
        const QPixmap pixmap = source.pixmap(QSize(size, size));
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Selected);
    }
    return icon;
}

}  // namespace

OptionsWindow::OptionsWindow(WarnFunction warn, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::OptionsWindow>()), warn_(std::move(warn)) {
    ui_->setupUi(this);
    setWindowIcon(ProgramIcon());
    // Fixed object names let the buttons and pages be found by name, whatever language their
    // captions are in.
    ui_->buttonBox->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    ui_->buttonBox->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &OptionsWindow::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &OptionsWindow::reject);

    sharesPage_ = new SharesPage(accounts::Accounts(), this);
    sharesPage_->setObjectName(QStringLiteral("sharesPage"));
    connectionsPage_ = new ConnectionsPage(warn_, this);
    connectionsPage_->setObjectName(QStringLiteral("connectionsPage"));
    optionsPage_ = new OptionsPage(this);
    optionsPage_->setObjectName(QStringLiteral("optionsPage"));
    aboutPage_ = new AboutPage(this);
    aboutPage_->setObjectName(QStringLiteral("aboutPage"));
    // The pages are added in OptionsPageIndex order, and the icons below follow the same order, so
    // row i of the list shows page i.
    for (QWidget* page : {static_cast<QWidget*>(sharesPage_), static_cast<QWidget*>(connectionsPage_),
                          static_cast<QWidget*>(optionsPage_), static_cast<QWidget*>(aboutPage_)}) {
        ui_->pageStack->addWidget(page);
    }
    const std::pair<const char*, const char*> icons[] = {
        {"folder-remote", ":/ui/icons/shares.svg"},
        {"network-workgroup", ":/ui/icons/connections.svg"},
        {"preferences-system", ":/ui/icons/options.svg"},
        {"help-about", ":/ui/icons/about.svg"},
    };
    for (const auto& [theme, fallback] : icons)
        new QListWidgetItem(PageIcon(theme, fallback), QString(), ui_->pageList);
    connect(ui_->pageList, &QListWidget::currentRowChanged, this,
            [this](int row) { ui_->pageStack->setCurrentIndex(row < 0 ? 0 : row); });

    connect(optionsPage_, &OptionsPage::LanguageChosen, this, &OptionsWindow::SwitchLanguage);
    connect(aboutPage_, &AboutPage::ManualPageRequested, this, &OptionsWindow::ManualPageRequested);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setObjectName(QStringLiteral("helpShortcut"));
    connect(help, &QShortcut::activated, this, [this] { emit ManualPageRequested(ManualPage::kContents); });

    ApplyLanguageTexts();
    SelectPage(OptionsPageIndex::kShares);
    resize(sizeHint().expandedTo(QSize(640, 440)));
}

OptionsWindow::~OptionsWindow() = default;

void OptionsWindow::FillLanguages() { optionsPage_->FillLanguages(config::Languages()); }

void OptionsWindow::ApplyLanguageTexts() {
    setWindowTitle(Text("msgFTPServerOptionsCaption"));
    ui_->buttonBox->button(QDialogButtonBox::Ok)->setText(Text("msgOK"));
    ui_->buttonBox->button(QDialogButtonBox::Cancel)->setText(Text("msgCancel"));
    optionsPage_->ApplyLanguageTexts(config::CurrentSettings());
    aboutPage_->ApplyLanguageTexts();
    ApplyPageCaptions();
}

void OptionsWindow::ApplyPageCaptions() {
    const char* keys[] = {"msgOpenShares", "msgConnections", "msgOptions", "msgAbout"};
    // The constructor created exactly these four rows, in page order.
    for (int i = 0; i < 4; ++i) ui_->pageList->item(i)->setText(Text(keys[i]));
    sharesPage_->ApplyLanguageTexts();
    connectionsPage_->ApplyLanguageTexts();
    // The list is as wide as its longest caption, whatever the language.
    const int frame = 2 * ui_->pageList->frameWidth();
    // For example, a longest caption of 90 pixels and a 1-pixel frame give 90 + 2 + 8 = 100
    // pixels.
    ui_->pageList->setFixedWidth(ui_->pageList->sizeHintForColumn(0) + frame + 8);
}

void OptionsWindow::ShowOn(OptionsPageIndex page) {
    // Stored in both cases, because a hidden window selects its page in showEvent rather than
    // here.
    pageOnShow_ = page;
    if (isVisible()) {
        SelectPage(page);
    } else {
        show();
    }
    raise();
    activateWindow();
}

OptionsPageIndex OptionsWindow::CurrentPage() const {
    return static_cast<OptionsPageIndex>(ui_->pageStack->currentIndex());
}

void OptionsWindow::SetCloseEndsProgram(std::function<bool(QWidget*)> confirmExit) {
    confirmExit_ = std::move(confirmExit);
}

void OptionsWindow::showEvent(QShowEvent* event) {
    const config::Settings settings = config::CurrentSettings();
    // Runs on every show: the Options page, the network fields and the account selection are
    // reloaded from the current records, and only then is the requested page selected.
    optionsPage_->Load(settings, platform::AutostartEntryNames(platform::ExecutablePath()));
    optionsPage_->LoadNetwork(config::CurrentNetwork());
    accounts::Accounts().SetCurrentAccount(0);
    sharesPage_->RefillUsers();
    SelectPage(pageOnShow_);
    QDialog::showEvent(event);
}

void OptionsWindow::closeEvent(QCloseEvent* event) {
    // The close box is routed through reject(), so it takes the same confirm-exit path as Cancel
    // and Esc.
    event->ignore();
    reject();
}

void OptionsWindow::accept() {
    // A bad field is named in a warning and focused, and the window stays open with nothing
    // applied.
    if (const std::optional<FieldProblem> problem = optionsPage_->Check()) {
        warn_(this, Text("msgError"), ProblemText(*problem));
        problem->field->setFocus();
        return;
    }
    // The record from before the update is kept for OptionsApplied, so listeners can compare the
    // old values with the new ones.
    const config::Settings before = config::CurrentSettings();
    config::UpdateCurrentSettings([this](config::Settings& s) {
        optionsPage_->Store(s);
        s.marker1 = 1;
    });
    // When autostart changes are not permitted, the entry is left untouched whatever the box
    // shows.
    if (platform::AutostartChangesPermitted()) {
        if (optionsPage_->StartsWithDesktop()) {
            platform::WriteAutostartEntry(platform::ExecutablePath());
        } else {
            platform::RemoveAutostartEntry();
        }
    }
    // Saved after the update, so the file receives the record with the page's values in it.
    config::SaveSettings(config::CurrentSettings(), config::SettingsFilePath());
    // The network values are written only when the user changed them, so
    // a run's command-line values never end up in the file unasked.
    config::Network network = config::CurrentNetwork();
    optionsPage_->StoreNetwork(network);
    if (network != config::CurrentNetwork()) config::UpdateNetwork(network, config::NetworkFilePath());
    emit OptionsApplied(before);
    // With confirmExit_ set, a no leaves the window open although the settings are already applied
    // and saved; a yes closes the window and asks the program to end.
    if (confirmExit_ && confirmExit_(this)) {
        QDialog::accept();
        emit ExitRequested();
    } else if (!confirmExit_) {
        QDialog::accept();
    }
}

void OptionsWindow::reject() {
    // Without confirmExit_, Cancel simply hides the window; with it, a no keeps the window open.
    if (!confirmExit_) {
        QDialog::reject();
    } else if (confirmExit_(this)) {
        QDialog::reject();
        emit ExitRequested();
    }
}

void OptionsWindow::SelectPage(OptionsPageIndex page) {
    // Both are set because currentRowChanged does not fire when the row is already current, and
    // the stack must still follow.
    ui_->pageList->setCurrentRow(static_cast<int>(page));
    ui_->pageStack->setCurrentIndex(static_cast<int>(page));
}

void OptionsWindow::SwitchLanguage(int index) {
    // ApplyLanguageTexts redraws the greeting from the current settings, so a greeting typed in
    // the editor is replaced.
    config::SelectLanguage(index);
    ApplyLanguageTexts();
    // The next opening of the window starts on the Shares page.
    pageOnShow_ = OptionsPageIndex::kShares;
    emit LanguageSwitched();
}

}  // namespace corvane::ui
