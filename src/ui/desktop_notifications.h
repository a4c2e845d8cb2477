#pragma once
// Desktop notifications through the session bus's notification service, for
// balloons when no tray shows them.
//
// Main thread only.

#include <QString>

namespace corvane::ui {

// True when the session bus has a notification service.
bool NotificationServiceAvailable();

// Shows one notification; `timeoutMs` is a hint the service may ignore.
// False when the service did not take it.
bool ShowDesktopNotification(const QString& title, const QString& text, int timeoutMs);

}  // namespace corvane::ui
