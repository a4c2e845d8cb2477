/*
 * A group box on the Options page that edits TLS settings. The constructor builds a form with a
 * policy list, certificate and key file edits, an implicit port spin box, a resumption check box
 * and a read-only fingerprint label, then fills the captions and the default settings. Load copies
 * a TlsSettings into the controls, and Store reads them back with the file names trimmed. Check is
 * meant to run before Store; it refuses a certificate without a key, or a key without a
 * certificate. Changing the policy enables or disables the four setting fields, and
 * ApplyLanguageTexts can run again after a language change to rewrite every caption in place.
 */
#include "ui/tls_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "config/language.h"
#include "ui/options_page.h"

namespace corvane::ui {

namespace {

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// The policies in the order of the list.
constexpr config::TlsPolicy kPolicies[] = {config::TlsPolicy::kOff, config::TlsPolicy::kAllowed,
                                           config::TlsPolicy::kRequiredForNamed, config::TlsPolicy::kRequiredForAll};
// Caption keys, index for index with kPolicies, so combo index i shows kPolicyKeys[i] and stores
// kPolicies[i]; both arrays must keep the four entries that the loops below count to.
constexpr const char* kPolicyKeys[] = {"msgTlsOff", "msgTlsAllowed", "msgTlsRequiredNamed", "msgTlsRequiredAll"};

// The 32 pairs in two lines of 16, so the box never grows wider for them.
QString TwoLines(const QString& fingerprint) {
    const int middle = fingerprint.size() / 2;
    // Cuts after the first colon at or past the middle. For "AB:CD:EF:01" (11 characters) middle
    // is 5, the colon at 5 is found, and the result is "AB:CD:", a newline, then "EF:01". A
    // 95-character fingerprint of 32 pairs has middle 47, which is the colon after the sixteenth
    // pair.
    const int cut = fingerprint.indexOf(QLatin1Char(':'), middle);
    // A text with no colon from the middle on is shown unchanged on one line.
    if (cut < 0) return fingerprint;
    return fingerprint.left(cut + 1) + QLatin1Char('\n') + fingerprint.mid(cut + 1);
}

}  // namespace

TlsOptions::TlsOptions(QWidget* parent) : QGroupBox(parent) {
    setObjectName(QStringLiteral("tlsOptions"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);

    policy_ = new QComboBox(this);
    policy_->setObjectName(QStringLiteral("tlsPolicyCombo"));
    // Four empty items are added now and named in ApplyLanguageTexts, so a language change renames
    // them without touching the current index.
    for (int i = 0; i < 4; ++i) policy_->addItem(QString());
    policyLabel_ = new QLabel(this);
    form->addRow(policyLabel_, policy_);

    certificate_ = new QLineEdit(this);
    certificate_->setObjectName(QStringLiteral("tlsCertificateEdit"));
    certificateLabel_ = new QLabel(this);
    form->addRow(certificateLabel_, certificate_);
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("tlsKeyEdit"));
    keyLabel_ = new QLabel(this);
    form->addRow(keyLabel_, key_);

    implicitPort_ = new QSpinBox(this);
    implicitPort_->setObjectName(QStringLiteral("tlsImplicitPortSpin"));
    // At 0 the spin box shows its special value text instead of a number, so 0 reads as no
    // implicit port.
    implicitPort_->setRange(0, kMaxPort);
    implicitPortLabel_ = new QLabel(this);
    form->addRow(implicitPortLabel_, implicitPort_);

    requireResumption_ = new QCheckBox(this);
    requireResumption_->setObjectName(QStringLiteral("tlsRequireResumptionCheck"));
    // Added without a label, the check box spans the whole row and carries its own caption.
    form->addRow(requireResumption_);

    fingerprint_ = new QLabel(this);
    fingerprint_->setObjectName(QStringLiteral("tlsFingerprintLabel"));
    // Selectable so the fingerprint can be copied; the fixed-width font keeps the pairs on both
    // lines aligned.
    fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprint_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fingerprintLabel_ = new QLabel(this);
    form->addRow(fingerprintLabel_, fingerprint_);

    policyLabel_->setBuddy(policy_);
    certificateLabel_->setBuddy(certificate_);
    keyLabel_->setBuddy(key_);
    implicitPortLabel_->setBuddy(implicitPort_);
    // Picking a policy enables or disables the fields at once.
    connect(policy_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    ApplyLanguageTexts();
    // Captions are set first; Load({}) then puts default settings into the controls and sets the
    // enabled state.
    Load({});
}

void TlsOptions::Load(const config::TlsSettings& settings) {
    for (int i = 0; i < 4; ++i) {
        // If no entry equals settings.policy, the current index is left as it was.
        if (kPolicies[i] == settings.policy) policy_->setCurrentIndex(i);
    }
    certificate_->setText(QString::fromStdString(settings.certificateFile));
    key_->setText(QString::fromStdString(settings.keyFile));
    implicitPort_->setValue(settings.implicitPort);
    requireResumption_->setChecked(settings.requireDataResumption);
    // Setting the same index again emits no currentIndexChanged, so the enabled state is
    // recomputed here in any case.
    UpdateEnabled();
}

void TlsOptions::SetFingerprint(const QString& fingerprint) {
    // The raw text is kept so ApplyLanguageTexts can redraw it; an empty text shows the
    // not-listening caption.
    fingerprintText_ = fingerprint;
    ShowFingerprint();
}

void TlsOptions::ApplyLanguageTexts() {
    setTitle(Text("msgTlsGroup"));
    policyLabel_->setText(Text("msgTlsPolicy"));
    for (int i = 0; i < 4; ++i) policy_->setItemText(i, Text(kPolicyKeys[i]));
    certificateLabel_->setText(Text("msgTlsCertificate"));
    keyLabel_->setText(Text("msgTlsKey"));
    certificate_->setPlaceholderText(Text("msgTlsOwnCertificate"));
    key_->setPlaceholderText(Text("msgTlsOwnCertificate"));
    implicitPortLabel_->setText(Text("msgTlsImplicitPort"));
    implicitPort_->setSpecialValueText(Text("msgTlsNoImplicitPort"));
    requireResumption_->setText(Text("msgTlsRequireResumption"));
    fingerprintLabel_->setText(Text("msgTlsFingerprint"));
    // The not-listening caption is itself language text, so the fingerprint label is redrawn too.
    ShowFingerprint();
}

void TlsOptions::ShowFingerprint() {
    fingerprint_->setText(fingerprintText_.isEmpty() ? Text("msgTlsNotListening") : TwoLines(fingerprintText_));
}

void TlsOptions::UpdateEnabled() {
    // Index 0 is kOff; every other policy uses the file, port and resumption fields.
    const bool on = policy_->currentIndex() > 0;
    for (QWidget* field : {static_cast<QWidget*>(certificate_), static_cast<QWidget*>(key_),
                           static_cast<QWidget*>(implicitPort_), static_cast<QWidget*>(requireResumption_)})
        field->setEnabled(on);
}

std::optional<FieldProblem> TlsOptions::Check() const {
    const bool certificate = !certificate_->text().trimmed().isEmpty();
    const bool key = !key_->text().trimmed().isEmpty();
    // Both filled or both empty passes; only one of the pair filled is a problem.
    if (certificate == key) return std::nullopt;
    QLineEdit* empty = certificate ? key_ : certificate_;
    // The problem points at the empty edit and names it by its label without a trailing colon, so
    // a label reading "Key:" gives "Key".
    QString name = (certificate ? keyLabel_ : certificateLabel_)->text().trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return FieldProblem{empty, name, QStringLiteral("\"\""), Text("msgTlsBothFiles")};
}

config::TlsSettings TlsOptions::Store() const {
    config::TlsSettings settings;
    // currentIndex is -1 when nothing is selected; clamping to 0 then stores kOff instead of
    // reading before the array.
    settings.policy = kPolicies[std::max(policy_->currentIndex(), 0)];
    settings.certificateFile = certificate_->text().trimmed().toStdString();
    settings.keyFile = key_->text().trimmed().toStdString();
    settings.implicitPort = implicitPort_->value();
    settings.requireDataResumption = requireResumption_->isChecked();
    return settings;
}

}  // namespace corvane::ui
