// SPDX-License-Identifier: GPL-2.0-or-later
// The ending signals' watch, the same on every host: who listens, and what must be gone before an
// unheard signal may end the process. The host's part (how the signals arrive, how the process
// ends as one would) is in platform/ending_signals_host.h.
#include "platform/ending_signals.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/ending_signals_host.h"

namespace retrace {

namespace {

struct SignalWatch {
  std::mutex mutex;
  std::condition_variable waits_gone;
  int waits = 0;      // guarded by mutex
  bool held = false;  // guarded by mutex
  std::atomic<EndingSignalListener> listener{nullptr};
};

// Never destroyed: a temporary file's removal may run during the process's static destruction,
// while the thread that takes the signals (which outlives main) still looks at the watch.
SignalWatch& Watch() {
  static SignalWatch* const watch = new SignalWatch;
  return *watch;
}

}  // namespace

void HoldEndingSignals(EndingSignalListener listener) {
  SignalWatch& watch = Watch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (watch.held) return;
  watch.held = true;
  watch.listener.store(listener);
  StartTakingEndingSignals();
}

bool TellEndingSignalListener(int signal_number) {
  const EndingSignalListener listener = Watch().listener.load();
  if (listener == nullptr) return false;
  listener(signal_number);
  return true;
}

void EndByEndingSignal(int signal_number) {
  SignalWatch& watch = Watch();
  std::unique_lock<std::mutex> lock(watch.mutex);
  watch.waits_gone.wait(lock, [&watch] { return watch.waits == 0; });
  // The lock stays taken: nothing new that must be gone first can begin now.
  EndAsEndingSignalWould(signal_number);
}

EndingSignalsWait::EndingSignalsWait() {
  SignalWatch& watch = Watch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  ++watch.waits;
}

EndingSignalsWait::~EndingSignalsWait() {
  SignalWatch& watch = Watch();
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    --watch.waits;
  }
  watch.waits_gone.notify_all();
}

}  // namespace retrace
