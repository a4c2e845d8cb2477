/*
 * Talks to the freedesktop notification service on the session bus: one call checks that the
 * service is registered, the other sends a Notify call without waiting for a reply.
 */
#include "ui/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace corvane::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

bool NotificationServiceAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(kService).value();
}

bool ShowDesktopNotification(const QString& title, const QString& text, int timeoutMs) {
    // Notify's arguments in order: application name, replaces-id 0 (a new notification), icon
    // name, summary, body, no actions, no hints, timeout. send() only queues the message.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QStringLiteral("Corvane FTP Server") << 0u << QStringLiteral("corvane-ftpserver") << title << text
         << QStringList() << QVariantMap() << timeoutMs;
    return QDBusConnection::sessionBus().send(call);
}

}  // namespace corvane::ui
