// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ending_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace retrace {

namespace {

struct SignalWatch {
  std::mutex mutex;
  std::condition_variable waits_gone;
  int waits = 0;  // guarded by mutex
  bool held = false;  // guarded by mutex
  std::atomic<EndingSignalListener> listener{nullptr};
};

// Never destroyed: a temporary file's removal may run during the process's static destruction, and
// the signals' thread outlives main.
SignalWatch& Watch() {
  static SignalWatch* const watch = new SignalWatch;
  return *watch;
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&set, s);
  return set;
}

// With no listener, the signal ends the process as it would have without being held, once nothing
// that must go first is left.
[[noreturn]] void EndByDefaultAction(SignalWatch& watch, int signal_number) {
  std::unique_lock<std::mutex> lock(watch.mutex);
  watch.waits_gone.wait(lock, [&watch] { return watch.waits == 0; });
  // The lock stays taken: nothing new that must be gone first can begin now.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal_number);
  // Every ending signal's default action ends the process; this is not reached.
  std::abort();
}

void TakeEndingSignals() {
  pthread_setname_np(pthread_self(), "signals");
  SignalWatch& watch = Watch();
  const sigset_t set = EndingSet();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (const EndingSignalListener listener = watch.listener.load(); listener != nullptr) {
      listener(signal_number);
    } else {
      EndByDefaultAction(watch, signal_number);
    }
  }
}

}  // namespace

void HoldEndingSignals(EndingSignalListener listener) {
  SignalWatch& watch = Watch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (watch.held) return;
  watch.held = true;
  watch.listener.store(listener);
  const sigset_t set = EndingSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(TakeEndingSignals).detach();
}

void EndByEndingSignal(int signal_number) { EndByDefaultAction(Watch(), signal_number); }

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
