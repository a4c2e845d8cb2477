/*
 * Moves a settings record and a network record into the page's generated form controls and back.
 * Load, LoadNetwork and ApplyLanguageTexts fill the controls. Check walks the editable fields in
 * page order, using CheckNumber and CheckText, and reports the first one that would not store.
 * Store and StoreNetwork then copy the controls out, relying on Check having passed, because they
 * parse without reporting failure. The greeting is shown with "\n" line breaks and kept with
 * "\r\n", so GreetingBytes gives the one form that both Check measures and Store writes.
 */
#include "ui/options_page.h"

#include "config/language.h"
#include "ui_options_page.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// The caption of a field without the colon that ends it.
QString FieldName(const QString& caption) {
    // Trims first, so a caption such as "Port: " still loses its colon and gives "Port".
    QString name = caption.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name;
}

// Passes only when the trimmed text reads as a whole base-10 integer within low…high inclusive.
// For example, " 2121 " passes for the port, while "70000" gives the value "\"70000\"" and the
// allowed text "1 … 65535"; "21a" fails as well, because toInt reports it unreadable.
std::optional<FieldProblem> CheckNumber(QLineEdit* edit, const QString& caption, int low, int high) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (ok && value >= low && value <= high) return std::nullopt;
    return FieldProblem{edit, FieldName(caption), QStringLiteral("\"%1\"").arg(edit->text()),
                        QStringLiteral("%1 … %2").arg(low).arg(high)};
}

// A text field whose text `parses` does not take.
template <typename Parse>
std::optional<FieldProblem> CheckText(QLineEdit* edit, const QString& caption, const QString& allowed, Parse parses) {
    // The text is passed untrimmed, so whether surrounding spaces are accepted is up to the
    // parser.
    if (parses(edit->text().toStdString())) return std::nullopt;
    return FieldProblem{edit, FieldName(caption), QStringLiteral("\"%1\"").arg(edit->text()), allowed};
}

std::uint8_t Switch(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// The greeting as stored: its lines joined by "\r\n".
std::string GreetingBytes(const QPlainTextEdit* edit) {
    // Each line break becomes two bytes, so three lines of ten ASCII characters take 34 bytes, not
    // 32. toStdString yields UTF-8, so a non-ASCII character counts for more than one byte.
    return edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

}  // namespace

QString ProblemText(const FieldProblem& problem) {
    // For example, "Port", "\"70000\"" and "1 … 65535" give "Port: \"70000\"", with "1 … 65535" on
    // the next line.
    return problem.name + QStringLiteral(": ") + problem.value + QLatin1Char('\n') + problem.allowed;
}

OptionsPage::OptionsPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::OptionsPage>()) {
    ui_->setupUi(this);
    // Room for two IPv6 addresses, or for the longest placeholder.
    const int wide = ui_->listenAddressesEdit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40;
    // Forty digit widths of the listen field's font set the minimum for all three fields; a
    // 7-pixel '0' gives 280 pixels.
    for (QLineEdit* edit : {ui_->listenAddressesEdit, ui_->passivePortsEdit, ui_->passiveAddressEdit}) {
        edit->setMinimumWidth(wide);
    }
    connect(ui_->customGreetingCheck, &QCheckBox::toggled, this, [this] { UpdateGreetingEnabled(); });
    // activated is emitted only when the user picks an entry, so the setCurrentIndex in
    // FillLanguages does not switch the language.
    connect(ui_->languageCombo, &QComboBox::activated, this, &OptionsPage::LanguageChosen);
    // toggled fires only on a change, so the editor's initial enabled state is set here by hand.
    UpdateGreetingEnabled();
}

OptionsPage::~OptionsPage() = default;

void OptionsPage::FillLanguages(const config::LanguageList& languages) {
    ui_->languageCombo->clear();
    for (const config::LanguageEntry& entry : languages.entries) {
        ui_->languageCombo->addItem(QString::fromStdString(entry.name));
    }
    ui_->languageCombo->setCurrentIndex(languages.chosen);
    ui_->languageCombo->setEnabled(languages.entries.size() > 1);
}

void OptionsPage::Load(const config::Settings& s, bool startsWithDesktop) {
    ui_->startWithDesktopCheck->setChecked(startsWithDesktop);
    ui_->showHiddenFilesCheck->setChecked(config::On(s.showHiddenFiles));
    ui_->showConnectBalloonCheck->setChecked(config::On(s.showConnectBalloon));
    ui_->showFileBalloonCheck->setChecked(config::On(s.showFileBalloon));
    ui_->blockAnonymousCheck->setChecked(config::On(s.blockAnonymous));
    ui_->dropMissingSharesCheck->setChecked(config::On(s.dropMissingShares));
    ui_->deleteToTrashCheck->setChecked(config::On(s.deleteToTrash));
    // Written as unsigned numbers, as the record's readers always did.
    ui_->portEdit->setText(QString::number(static_cast<std::uint32_t>(s.ftpPort)));
    ui_->maxConnectionsEdit->setText(QString::number(static_cast<std::uint32_t>(s.maxConnections)));
    ui_->customGreetingCheck->setChecked(config::On(s.useCustomGreeting));
    // A greeting typed before Cancel is not kept: the page shows what is stored.
    ShowGreeting(s);
    // Called again because setChecked emits toggled only when the state changes; a box already in
    // the record's state would otherwise leave the editor as it was.
    UpdateGreetingEnabled();
}

void OptionsPage::ApplyLanguageTexts(const config::Settings& s) {
    ui_->startWithDesktopCheck->setText(Text("msgRunAtWindowsStartup"));
    ui_->showHiddenFilesCheck->setText(Text("msgShowHiddenFiles"));
    ui_->showConnectBalloonCheck->setText(Text("msgShowNewConnections"));
    ui_->showFileBalloonCheck->setText(Text("msgShowUseFile"));
    ui_->blockAnonymousCheck->setText(Text("msgBlockAnonymousConnection"));
    ui_->dropMissingSharesCheck->setText(Text("msgDeleteNotExistsShare"));
    ui_->portLabel->setText(Text("msgDefaultPort"));
    ui_->maxConnectionsLabel->setText(Text("msgMaxConnections"));
    ui_->deleteToTrashCheck->setText(Text("msgDeleteToRecycleBin"));
    ui_->listenAddressesLabel->setText(Text("msgListenAddresses"));
    ui_->listenAddressesEdit->setPlaceholderText(Text("msgListenAddressesHint"));
    ui_->passivePortsLabel->setText(Text("msgPassivePorts"));
    ui_->passivePortsEdit->setPlaceholderText(Text("msgPassivePortsHint"));
    ui_->passiveAddressLabel->setText(Text("msgPassiveAddress"));
    ui_->passiveAddressEdit->setPlaceholderText(Text("msgPassiveAddressHint"));
    ui_->customGreetingCheck->setText(Text("msgUseCustomGreetingMessage"));
    ShowGreeting(s);
}

void OptionsPage::ShowGreeting(const config::Settings& s) {
    const std::string custom = config::FieldText(s.customGreeting);
    // An empty stored greeting shows the language's default text instead. The stored "\r\n" breaks
    // become "\n" for the editor, the reverse of GreetingBytes.
    QString greeting = custom.empty() ? Text("msgGreetingMessage") : QString::fromStdString(custom);
    ui_->customGreetingEdit->setPlainText(greeting.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

std::optional<FieldProblem> OptionsPage::Check() const {
    // The first failure in page order is returned, so a bad port hides any later problem until it
    // is corrected.
    if (auto problem = CheckNumber(ui_->portEdit, ui_->portLabel->text(), kMinPort, kMaxPort)) return problem;
    if (auto problem = CheckNumber(ui_->maxConnectionsEdit, ui_->maxConnectionsLabel->text(), kMinConnectionLimit,
                                   kMaxConnectionLimit)) {
        return problem;
    }
    if (auto problem =
            CheckText(ui_->listenAddressesEdit, ui_->listenAddressesLabel->text(), QStringLiteral("IPv4 / IPv6, …"),
                      [](const std::string& text) { return config::ParseAddressList(text).has_value(); })) {
        return problem;
    }
    if (auto problem = CheckText(ui_->passivePortsEdit, ui_->passivePortsLabel->text(),
                                 QStringLiteral("FIRST-LAST, %1 … %2").arg(kMinPort).arg(kMaxPort),
                                 [](const std::string& text) { return config::ParsePortRange(text).has_value(); })) {
        return problem;
    }
    if (auto problem =
            CheckText(ui_->passiveAddressEdit, ui_->passiveAddressLabel->text(), QStringLiteral("IPv4"),
                      [](const std::string& text) { return config::ParsePassiveAddress(text).has_value(); })) {
        return problem;
    }
    const std::string greeting = GreetingBytes(ui_->customGreetingEdit);
    // The limit counts bytes after the "\r\n" conversion. A zero byte is refused as well, because
    // the field is kept with a terminating zero.
    if (greeting.size() > static_cast<std::size_t>(kMaxGreetingBytes) || greeting.find('\0') != std::string::npos) {
        return FieldProblem{ui_->customGreetingEdit, ui_->customGreetingCheck->text(),
                            QStringLiteral("%1 B").arg(greeting.size()),
                            QStringLiteral("≤ %1 B (UTF-8)").arg(kMaxGreetingBytes)};
    }
    const QByteArray language = ui_->languageCombo->currentText().toUtf8();
    // The name is measured in UTF-8 bytes, so a short name in a non-Latin script can still exceed
    // kMaxLanguageNameBytes.
    if (language.size() > static_cast<qsizetype>(config::kMaxLanguageNameBytes)) {
        return FieldProblem{ui_->languageCombo, ui_->languageLabel->text(),
                            QStringLiteral("\"%1\"").arg(ui_->languageCombo->currentText()),
                            QStringLiteral("≤ %1 B (UTF-8)").arg(config::kMaxLanguageNameBytes)};
    }
    return std::nullopt;
}

void OptionsPage::Store(config::Settings& s) const {
    s.startWithDesktop = Switch(ui_->startWithDesktopCheck);
    s.showHiddenFiles = Switch(ui_->showHiddenFilesCheck);
    s.showConnectBalloon = Switch(ui_->showConnectBalloonCheck);
    s.showFileBalloon = Switch(ui_->showFileBalloonCheck);
    s.blockAnonymous = Switch(ui_->blockAnonymousCheck);
    s.dropMissingShares = Switch(ui_->dropMissingSharesCheck);
    s.deleteToTrash = Switch(ui_->deleteToTrashCheck);
    // This toInt has no failure flag and would give 0 for unreadable text; it relies on Check
    // having accepted the same trimmed text.
    s.ftpPort = ui_->portEdit->text().trimmed().toInt();
    s.maxConnections = ui_->maxConnectionsEdit->text().trimmed().toInt();
    s.useCustomGreeting = Switch(ui_->customGreetingCheck);
    config::SetFieldText(s.customGreeting, GreetingBytes(ui_->customGreetingEdit));
    // With an empty combo, currentIndex is -1 and the stored language name is left as it was.
    if (ui_->languageCombo->currentIndex() >= 0) {
        config::SetFieldText(s.languageName, ui_->languageCombo->currentText().toStdString());
    }
}

void OptionsPage::LoadNetwork(const config::Network& network) {
    ui_->listenAddressesEdit->setText(QString::fromStdString(config::AddressListText(network.listenAddresses)));
    ui_->passivePortsEdit->setText(QString::fromStdString(config::PortRangeText(network.passivePorts)));
    ui_->passiveAddressEdit->setText(QString::fromStdString(network.passiveAddress));
}

void OptionsPage::StoreNetwork(config::Network& network) const {
    // A field that does not parse falls back to an empty list, a default PortRange or an empty
    // address.
    network.listenAddresses =
        config::ParseAddressList(ui_->listenAddressesEdit->text().toStdString()).value_or(std::vector<std::string>{});
    network.passivePorts =
        config::ParsePortRange(ui_->passivePortsEdit->text().toStdString()).value_or(config::PortRange{});
    network.passiveAddress = config::ParsePassiveAddress(ui_->passiveAddressEdit->text().toStdString()).value_or("");
}

bool OptionsPage::StartsWithDesktop() const { return ui_->startWithDesktopCheck->isChecked(); }

int OptionsPage::ChosenLanguage() const { return ui_->languageCombo->currentIndex(); }

void OptionsPage::UpdateGreetingEnabled() {
    ui_->customGreetingEdit->setEnabled(ui_->customGreetingCheck->isChecked());
}

}  // namespace corvane::ui
