#include "app/termination_watch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/signals.h"

namespace corvane::app {

TerminationWatch::TerminationWatch()
    : thread_([this] {
          if (platform::WaitForTerminationSignal() == 0) return;
          signalled_ = true;
          // Ending the loop from another thread could come before exec()
          // starts; queued, it runs inside the loop. exit() rather than
          // quit(): with windows, quit() first closes them, and a window
          // that asks before it closes would hold up the signal.
          QMetaObject::invokeMethod(
              QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      }) {}

TerminationWatch::~TerminationWatch() {
    if (!signalled_) platform::CancelTerminationWait();
    thread_.join();
}

}  // namespace corvane::app
