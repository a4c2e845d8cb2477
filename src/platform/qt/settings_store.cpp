/*
 * Publishes and reads text values in one system-scope QSettings store in the native format.
 */
#include "settings_store.h"

#include <QSettings>
#include <QString>

namespace corvane::platform {

namespace {

// This function-local static is built on first use, and every call shares it.
QSettings& Store() {
    static QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, "Tessmark", "CorvaneFTPServer");
    return settings;
}

}  // namespace

void PublishValue(const std::string& name, const std::string& value) {
    QSettings& s = Store();
    // Without write access to the system scope, the value is silently dropped.
    if (!s.isWritable()) return;
    s.setValue(QString::fromStdString(name), QString::fromStdString(value));
    // Syncing at once lets other programs read the value straight away.
    s.sync();
}

std::string PublishedValue(const std::string& name) {
    return Store().value(QString::fromStdString(name)).toString().toStdString();
}

}  // namespace corvane::platform
