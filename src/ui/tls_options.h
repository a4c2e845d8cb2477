#pragma once
// The TLS part of the Options page: when clients must use TLS, the
// certificate and key files (empty: the server's own certificate), the
// implicit TLS port, whether data connections must resume the control
// connection's TLS session, and the fingerprint of the certificate the
// running server shows clients.
//
// Load() fills the controls; Check() finds a field that cannot be stored;
// Store() gives the settings the controls hold. The box never touches the
// process-wide settings or any file itself.
//
// Main thread only.

#include <QGroupBox>
#include <optional>

#include "config/tls_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace corvane::ui {

struct FieldProblem;

class TlsOptions : public QGroupBox {
    Q_OBJECT
public:
    explicit TlsOptions(QWidget* parent = nullptr);

    void Load(const config::TlsSettings& settings);
    // The running server's certificate fingerprint ("AB:CD:..."); empty
    // while it does not run with TLS.
    void SetFingerprint(const QString& fingerprint);
    void ApplyLanguageTexts();

    std::optional<FieldProblem> Check() const;
    config::TlsSettings Store() const;

private:
    void UpdateEnabled();
    void ShowFingerprint();

    QComboBox* policy_;
    QLabel* policyLabel_;
    QLineEdit* certificate_;
    QLabel* certificateLabel_;
    QLineEdit* key_;
    QLabel* keyLabel_;
    QSpinBox* implicitPort_;
    QLabel* implicitPortLabel_;
    QCheckBox* requireResumption_;
    QLabel* fingerprintLabel_;
    QLabel* fingerprint_;
    QString fingerprintText_;
};

}  // namespace corvane::ui
