#pragma once
// A QR code of a text, for a phone's camera to read an address off the
// screen.
//
// Main thread only (QPixmap needs the GUI application).

#include <QPixmap>
#include <QString>

namespace corvane::ui {

// The code of `text` (UTF-8, error correction level M) with a quiet zone of
// four modules, each module `moduleSize` pixels; a null pixmap when the
// program was built without the QR library or the text does not fit.
QPixmap QrCodePixmap(const QString& text, int moduleSize);

}  // namespace corvane::ui
