/*
 * Renders a text as a QR code image when the QR encoding library is built in, and returns a null
 * pixmap otherwise.
 */
#include "ui/qr_code.h"

#include <QImage>
#include <memory>

#ifdef CORVANE_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace corvane::ui {

QPixmap QrCodePixmap(const QString& text, int moduleSize) {
#ifdef CORVANE_HAVE_QRENCODE
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    constexpr int kQuietZone = 4;
    // A version-1 code is 21 modules wide, which gives 29 pixels with the quiet zone, then 116
    // pixels at a module size of 4.
    const int side = code->width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.fill(0);  // colour 0 is white below
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each module's byte is set for a dark module.
            if (code->data[y * code->width + x] & 1) image.setPixel(x + kQuietZone, y + kQuietZone, 1);
        }
    }
    // Nearest-pixel scaling copies each module into a square block with no blended edges.
    return QPixmap::fromImage(
        image.scaled(side * moduleSize, side * moduleSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
#else
    (void)text;
    (void)moduleSize;
    return {};
#endif
}

}  // namespace corvane::ui
