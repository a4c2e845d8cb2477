// The statistics window on a generated access log of 1,000,000 records:
// how long it takes to show its first view after opening, to redraw after a
// tab change or Refresh, to scroll a page, and how much memory it holds
// compared with the log's size.
//
//   QT_QPA_PLATFORM=offscreen build/bench/statistics_window_bench
//
// The log is written once to <build>/bench/statistics-window-1m.log and
// reused; delete it to make a new one. Targets: first view < 1.0 s, a tab
// change or Refresh < 150 ms, memory < 2 x the log. Exits 1 when a target
// is missed.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/local_time.h"
#include "records/access_log.h"
#include "ui/statistics_model.h"
#include "ui/statistics_window.h"

namespace {

using namespace corvane;

constexpr int kRecords = 1'000'000;

std::string LogPath() { return (std::filesystem::path(CORVANE_BENCH_DIR) / "statistics-window-1m.log").string(); }

// A hundred days of a busy server ending today: 300 hosts, 30 shares, logins,
// listings and transfers, records in time order.
void WriteLog(const std::string& path) {
    std::filesystem::remove(path);
    std::mt19937 rng(20260320);
    auto below = [&](unsigned n) { return static_cast<int>(rng() % n); };
    const std::time_t end = platform::ToEpochSeconds(platform::LocalNow());
    const std::time_t start = end - 100 * 86400;
    const std::int32_t kinds[] = {1, 2, 16, 17, 17, 35, 35, 36, 33, 34};
    for (int i = 0; i < kRecords; ++i) {
        const int host = below(300);
        const std::string share = "/Share" + std::to_string(below(30));
        records::AccessRecord r;
        r.time = platform::LocalTimeOf(start + static_cast<std::time_t>(i) * 864 / 100);
        r.kind = kinds[below(10)];
        r.host = "10." + std::to_string(host / 100) + "." + std::to_string(host % 100) + ".1";
        r.user = "user" + std::to_string(host % 100);
        r.path = r.kind == 17
                     ? share
                     : share + "/folder" + std::to_string(below(400)) + "/f" + std::to_string(below(700)) + ".dat";
        records::AppendAccessRecord(path, r);
    }
}

// Resident memory in bytes.
long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

double MsSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!std::filesystem::exists(LogPath())) WriteLog(LogPath());
    const double logBytes = static_cast<double>(std::filesystem::file_size(LogPath()));
    bool met = true;

    const long before = ResidentBytes();
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<ui::StatisticsWindow>(LogPath());
    double loaded = 0;
    QObject::connect(window.get(), &ui::StatisticsWindow::LoadFinished, [&] { loaded = MsSince(timer); });
    window->OpenOn("", "");
    window->resize(1280, 900);
    window->show();
    // Sleeps in the event loop until the window has its table: polling here
    // would take a core from the loader on a busy machine.
    if (window->Loading()) {
        QEventLoop wait;
        QObject::connect(window.get(), &ui::StatisticsWindow::LoadFinished, &wait, &QEventLoop::quit);
        QTimer::singleShot(120'000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    QCoreApplication::processEvents();
    const double firstView = MsSince(timer);
    std::printf("first view: %.0f ms (%d rows; the log loaded after %.0f ms); memory then %.0f MB\n", firstView,
                window->Model().rowCount(), loaded, static_cast<double>(ResidentBytes() - before) / 1e6);
    met &= firstView < 1000;

    auto* tabs = window->findChild<QTabBar*>(QStringLiteral("viewTabs"));
    auto* refresh = window->findChild<QPushButton*>(QStringLiteral("refreshButton"));
    auto* list = window->findChild<QTableView*>(QStringLiteral("rowList"));
    window->ChoosePeriod(100);
    for (int v : {1, 2, 3, 4, 5, 0}) {
        timer.restart();
        tabs->setCurrentIndex(v);
        QCoreApplication::processEvents();
        const double tabMs = MsSince(timer);
        timer.restart();
        refresh->click();
        QCoreApplication::processEvents();
        const double refreshMs = MsSince(timer);
        std::printf("view %d: tab change %.0f ms, Refresh %.0f ms (%d rows)\n", v, tabMs, refreshMs,
                    window->Model().rowCount());
        met &= tabMs < 150 && refreshMs < 150;
    }

    // The window orders the log's texts behind the first view; once it has,
    // the largest view (every file) needs no text sorting.
    {
        QEventLoop settle;
        QTimer::singleShot(3000, &settle, &QEventLoop::quit);
        settle.exec();
    }
    timer.restart();
    tabs->setCurrentIndex(2);
    QCoreApplication::processEvents();
    const double filesTab = MsSince(timer);
    timer.restart();
    refresh->click();
    QCoreApplication::processEvents();
    std::printf("view 2 again, texts ordered: tab change %.0f ms, Refresh %.0f ms\n", filesTab, MsSince(timer));

    tabs->setCurrentIndex(4);  // a detail view: the most rows
    QCoreApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    timer.restart();
    constexpr int kPages = 200;
    for (int i = 0; i < kPages; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        list->viewport()->repaint();
    }
    std::printf("scrolling: %.2f ms per page\n", MsSince(timer) / kPages);

    const double held = static_cast<double>(ResidentBytes() - before);
    std::printf("memory: %.0f MB for a log of %.0f MB (%.2f x)\n", held / 1e6, logBytes / 1e6, held / logBytes);
    met &= held < 2 * logBytes;
    std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}
