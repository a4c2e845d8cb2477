// The desktop front end with a stand-in FTP service: what OK of the options
// window does to the running server, the busy-port message, and the options
// shown for a second start.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <set>

#include "config/network.h"
#include "session/ftp_service.h"
#include "ui/desktop_front_end.h"
#include "ui_test_support.h"

using corvane::testing::DesktopWorld;
using corvane::ui::DesktopFrontEnd;
using corvane::ui::OptionsPageIndex;
using corvane::ui::ShellHooks;
namespace config = corvane::config;
namespace session = corvane::session;

namespace {

// Listens on any port but the busy ones and those another program holds,
// as the real service does: Start stops first, and a failed Start leaves it
// stopped; a failed Reconfigure leaves it as it was.
class PortService final : public session::FtpService {
public:
    std::set<int> busy;
    std::string greeting;
    int port = 0;
    int maxConnections = 0;
    int starts = 0;
    int moves = 0;

    void Reconfigure(int newPort, int newMax) override {
        ++moves;
        QTcpServer probe;
        const bool held = newPort != port && !probe.listen(QHostAddress::AnyIPv4, static_cast<quint16>(newPort));
        if (busy.count(newPort) || held)
            throw session::FtpStartError("Port " + std::to_string(newPort) + ": Address already in use");
        port = newPort;
        maxConnections = newMax;
    }

    void Start(int newPort, int newMax) override {
        ++starts;
        Stop();
        if (busy.count(newPort))
            throw session::FtpStartError("Port " + std::to_string(newPort) + ": Address already in use");
        port = newPort;
        maxConnections = newMax;
    }
    void Stop() override { port = 0; }
    bool Active() const override { return port != 0; }
    int ListeningPort() const override { return port; }
    void SetGreeting(const std::string& line) override { greeting = line; }
    std::vector<session::ActiveConnectionRow> ActiveConnections(bool, bool) const override { return {}; }
    void Kick(const std::string&) override {}
};

// One reply line from `socket`, waiting at most five seconds.
QByteArray ReadReplyLine(QTcpSocket& socket) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!socket.canReadLine() && std::chrono::steady_clock::now() < deadline) socket.waitForReadyRead(100);
    return socket.readLine().trimmed();
}

QByteArray Command(QTcpSocket& socket, const char* line) {
    socket.write(QByteArray(line) + "\r\n");
    socket.waitForBytesWritten(5000);
    return ReadReplyLine(socket);
}

// A port nobody listens on at the moment.
int FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::AnyIPv4, 0)) qFatal("no free port");
    return probe.serverPort();
}

}  // namespace

class DesktopFrontEndTest : public QObject {
    Q_OBJECT

private:
    DesktopWorld world_;
    std::vector<QString> warnings_;
    PortService service_;

    std::unique_ptr<DesktopFrontEnd> MakeFrontEnd() {
        ShellHooks hooks;
        hooks.openUrl = [](const QUrl&) {};
        hooks.warn = [this](QWidget*, const QString&, const QString& text) { warnings_.push_back(text); };
        hooks.confirmExit = [](QWidget*) { return false; };
        hooks.quit = [] {};
        hooks.clock = [] { return std::chrono::steady_clock::now(); };
        hooks.trayAvailable = [] { return true; };
        hooks.showBalloon = [](const QString&, const QString&, int) {};
        DesktopFrontEnd::Options options;
        // The loop of a test: run the OK it was given, then return.
        options.runEventLoop = [this] {
            if (duringRun_) duringRun_();
        };
        auto frontEnd = std::make_unique<DesktopFrontEnd>(std::move(options), std::move(hooks));
        return frontEnd;
    }

    std::function<void()> duringRun_;

    void TypeAndOk(DesktopFrontEnd& frontEnd, const QString& port, const QString& limit) {
        frontEnd.Shell().Window().ShowOn(OptionsPageIndex::kOptions);
        auto& window = frontEnd.Shell().Window();
        window.findChild<QLineEdit*>(QStringLiteral("portEdit"))->setText(port);
        window.findChild<QLineEdit*>(QStringLiteral("maxConnectionsEdit"))->setText(limit);
        window.findChild<QCheckBox*>(QStringLiteral("customGreetingCheck"))->setChecked(true);
        window.findChild<QPlainTextEdit*>(QStringLiteral("customGreetingEdit"))->setPlainText(QStringLiteral("Hi"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    }

private slots:
    void init() {
        world_.Reset();
        warnings_.clear();
        service_ = PortService();
        service_.Start(2121, 50);
    }

    // OK sets the greeting at once and moves the server to a new port and
    // limit that it can listen on.
    void okMovesTheServer() {
        const int port = FreePort();
        auto frontEnd = MakeFrontEnd();
        duringRun_ = [&] { TypeAndOk(*frontEnd, QString::number(port), QStringLiteral("9")); };
        frontEnd->RunUntilExit(service_);
        QVERIFY(warnings_.empty());
        QCOMPARE(service_.greeting, std::string("Hi"));
        QCOMPARE(service_.port, port);
        QCOMPARE(service_.maxConnections, 9);
        QCOMPARE(config::CurrentSettings().ftpPort, port);
    }

    // A port that another program holds leaves the server where it was,
    // and the user reads why.
    void okLeavesTheServerAloneWhenTheNewPortIsTaken() {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        const int startsBefore = service_.starts;
        auto frontEnd = MakeFrontEnd();
        duringRun_ = [&] { TypeAndOk(*frontEnd, QString::number(holder.serverPort()), QStringLiteral("50")); };
        frontEnd->RunUntilExit(service_);
        QCOMPARE(service_.starts, startsBefore);
        QCOMPARE(service_.moves, 1);
        QCOMPARE(service_.port, 2121);
        QCOMPARE(warnings_.size(), std::size_t{1});
        QVERIFY2(warnings_[0].contains(QStringLiteral("Address already in use")), qPrintable(warnings_[0]));
        QCOMPARE(service_.greeting, std::string("Hi"));
    }

    // A port the server fails to take: still on the old port, with the
    // service's reason.
    void okKeepsTheOldPortWhenTheMoveFails() {
        const int port = FreePort();
        service_.busy = {port};
        auto frontEnd = MakeFrontEnd();
        duringRun_ = [&] { TypeAndOk(*frontEnd, QString::number(port), QStringLiteral("50")); };
        frontEnd->RunUntilExit(service_);
        QCOMPARE(service_.port, 2121);
        QCOMPARE(warnings_.size(), std::size_t{1});
        QVERIFY2(warnings_[0].contains(QStringLiteral("Address already in use")), qPrintable(warnings_[0]));
    }

    // A new limit alone keeps the port the server listens on, even one the
    // command line chose rather than the settings.
    void okWithANewLimitKeepsThePort() {
        auto frontEnd = MakeFrontEnd();
        duringRun_ = [&] { TypeAndOk(*frontEnd, QStringLiteral("21"), QStringLiteral("12")); };
        frontEnd->RunUntilExit(service_);
        QVERIFY(warnings_.empty());
        QCOMPARE(service_.port, 2121);
        QCOMPARE(service_.maxConnections, 12);
    }

    // New network values alone move the server on its port; the values are
    // in force and saved by then.
    void okWithNewNetworkValuesMovesTheServer() {
        auto frontEnd = MakeFrontEnd();
        duringRun_ = [&] {
            auto& window = frontEnd->Shell().Window();
            window.ShowOn(OptionsPageIndex::kOptions);
            window.findChild<QLineEdit*>(QStringLiteral("passivePortsEdit"))->setText(QStringLiteral("50000-50009"));
            window.findChild<QLineEdit*>(QStringLiteral("listenAddressesEdit"))->setText(QStringLiteral("::1"));
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        };
        frontEnd->RunUntilExit(service_);
        QVERIFY(warnings_.empty());
        QCOMPARE(service_.moves, 1);
        QCOMPARE(service_.port, 2121);
        QVERIFY(config::CurrentNetwork().passivePorts == (config::PortRange{50000, 50009}));
        QCOMPARE(config::CurrentNetwork().listenAddresses, std::vector<std::string>{"::1"});
    }

    // Unchanged port and limit leave the listening server alone.
    void okWithTheSamePortDoesNotRestart() {
        config::UpdateCurrentSettings([](config::Settings& s) { s.ftpPort = 2121; });
        service_.busy = {2121};  // a restart would fail and warn
        auto frontEnd = MakeFrontEnd();
        duringRun_ = [&] { TypeAndOk(*frontEnd, QStringLiteral("2121"), QStringLiteral("50")); };
        frontEnd->RunUntilExit(service_);
        QVERIFY(warnings_.empty());
        QCOMPARE(service_.port, 2121);
        QCOMPARE(service_.moves, 0);
    }

    // The real service: a client connected before OK keeps its session
    // through a refused move and a move; new clients reach the new port
    // only, and the old one is let go.
    void okMovesARealServerWithoutCuttingSessions() {
        config::NetworkOverrides loopback;
        loopback.listenAddresses = {"127.0.0.1"};
        config::SetNetworkOverrides(loopback);
        auto frontEnd = MakeFrontEnd();
        std::unique_ptr<session::FtpService> service = session::CreateFtpService(*frontEnd);
        service->Start(0, 50);
        const int oldPort = service->ListeningPort();
        QTcpSocket before;
        before.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(oldPort));
        QVERIFY(before.waitForConnected(5000));
        QVERIFY(ReadReplyLine(before).startsWith("220 "));

        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        const int newPort = FreePort();
        duringRun_ = [&] {
            TypeAndOk(*frontEnd, QString::number(holder.serverPort()), QStringLiteral("50"));
            QCOMPARE(service->ListeningPort(), oldPort);
            QCOMPARE(Command(before, "NOOP"), QByteArray("200 NOOP Command successful."));
            TypeAndOk(*frontEnd, QString::number(newPort), QStringLiteral("50"));
        };
        frontEnd->RunUntilExit(*service);
        QCOMPARE(warnings_.size(), std::size_t{1});
        QVERIFY2(warnings_[0].contains(QString::number(holder.serverPort())) &&
                     warnings_[0].contains(QStringLiteral("Address already in use")),
                 qPrintable(warnings_[0]));
        QCOMPARE(service->ListeningPort(), newPort);
        QCOMPARE(Command(before, "NOOP"), QByteArray("200 NOOP Command successful."));
        QTcpSocket after;
        after.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(newPort));
        QVERIFY(after.waitForConnected(5000));
        QVERIFY(ReadReplyLine(after).startsWith("220 "));
        QTcpSocket old;
        old.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(oldPort));
        QVERIFY(!old.waitForConnected(2000));
        service.reset();
        config::SetNetworkOverrides({});
    }

    // The busy-port message gives the system's reason.
    void startFailureSaysWhy() {
        auto frontEnd = MakeFrontEnd();
        frontEnd->ServerStartFailed(21, "Port 21: Permission denied");
        QCOMPARE(warnings_.size(), std::size_t{1});
        QVERIFY(warnings_[0].startsWith(QStringLiteral("Please unload other FTP SERVER and restart program!")));
        QVERIFY(warnings_[0].contains(QStringLiteral("Permission denied")));
    }

    // A second start without arguments shows the options on the Shares page,
    // even when the About page was the last one open.
    void secondStartShowsTheSharesPage() {
        auto frontEnd = MakeFrontEnd();
        frontEnd->Shell().ShowAbout();
        frontEnd->Shell().Window().hide();
        frontEnd->ShowOptions();
        QVERIFY(frontEnd->Shell().Window().isVisible());
        QCOMPARE(frontEnd->Shell().Window().CurrentPage(), OptionsPageIndex::kShares);
    }
};

QTEST_MAIN(DesktopFrontEndTest)
#include "desktop_front_end_test.moc"
