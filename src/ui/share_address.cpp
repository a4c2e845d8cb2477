#include "ui/share_address.h"

#include <QByteArray>

#include "platform/ascii.h"

namespace corvane::ui {

namespace {

QString Encoded(std::string_view text) {
    return QString::fromLatin1(QByteArray(text.data(), static_cast<qsizetype>(text.size())).toPercentEncoding());
}

QString Dotted(std::uint32_t address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

}  // namespace

QString BuildShareAddress(std::string_view userName, std::string_view shareName, int port,
                          const platform::HostAddresses& host) {
    const std::optional<std::uint32_t> machine = host.interfaceAddress ? host.interfaceAddress : host.hostNameAddress;
    // Only the name "anonymous" is left out of the address. The comparison is exact when an
    // address was found and ignores ASCII case when none was.
    const bool anonymous = machine ? userName == "anonymous" : platform::EqualsAsciiNoCase(userName, "anonymous");
    QString address = QStringLiteral("ftp://");
    if (!anonymous) address += Encoded(userName) + QStringLiteral(":@");
    address += machine ? Dotted(*machine) : QStringLiteral("127.0.0.1");
    if (port != 21) address += QLatin1Char(':') + QString::number(port);
    return address + QLatin1Char('/') + Encoded(shareName);
}

QString BuildLocalShareAddress(std::string_view userName, std::string_view shareName, int port) {
    return BuildShareAddress(userName, shareName, port, platform::LocalHostAddresses());
}

}  // namespace corvane::ui
