#include "app/termination_watch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/signals.h"

namespace corvane::app {

TerminationWatch::TerminationWatch()
    : thread_([this] {
          if (platform::WaitForTerminationSignal() == 0) return;
          signalled_ = true;
          // quit() from another thread could come before exec() starts;
          // queued, it runs inside the loop.
          QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                                    Qt::QueuedConnection);
      }) {}

TerminationWatch::~TerminationWatch() {
    if (!signalled_) platform::CancelTerminationWait();
    thread_.join();
}

}  // namespace corvane::app
