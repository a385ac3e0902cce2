// SPDX-License-Identifier: GPL-2.0-or-later
// The ending signals on Windows: a console's control events. Ctrl+C and Ctrl+Break stand for
// SIGINT, closing the console for SIGHUP, the session's end (logging off, shutting down) for
// SIGTERM, so that the programs answer them as they answer the signals on Linux.
//
// Windows calls the handler on a thread it makes for the event, which is what the POSIX form's
// own signals thread is. After a close, log-off or shutdown event the system ends the process
// once the handler returns (or a few seconds after), so for those the handler does not return
// while the program is ending its own way: the process ends when main returns.
#include "platform/ending_signals.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace retrace {

namespace {

constexpr int kHangUp = 1;  // SIGHUP's number, which the Windows C runtime has no name for

struct SignalWatch {
  std::mutex mutex;
  std::condition_variable waits_gone;
  int waits = 0;      // guarded by mutex
  bool held = false;  // guarded by mutex
  std::atomic<EndingSignalListener> listener{nullptr};
};

// Never destroyed: a temporary file's removal may run during the process's static destruction,
// while a control event's thread still looks at the watch.
SignalWatch& Watch() {
  static SignalWatch* const watch = new SignalWatch;
  return *watch;
}

// The default action, ending the process, once nothing that must go first is left. The lock
// stays taken: nothing new that must be gone first can begin now.
[[noreturn]] void EndByDefaultAction(SignalWatch& watch, int signal_number) {
  std::unique_lock<std::mutex> lock(watch.mutex);
  watch.waits_gone.wait(lock, [&watch] { return watch.waits == 0; });
  ExitProcess(128 + static_cast<UINT>(signal_number));
}

int SignalFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return SIGINT;
    case CTRL_CLOSE_EVENT:
      return kHangUp;
    default:
      return SIGTERM;
  }
}

BOOL WINAPI OnControlEvent(DWORD event) {
  SignalWatch& watch = Watch();
  const int signal_number = SignalFor(event);
  if (const EndingSignalListener listener = watch.listener.load(); listener != nullptr) {
    listener(signal_number);
    // Returning lets the system end the process at once after these; the program ends it first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
  }
  EndByDefaultAction(watch, signal_number);
}

}  // namespace

void HoldEndingSignals(EndingSignalListener listener) {
  SignalWatch& watch = Watch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (watch.held) return;
  watch.held = true;
  watch.listener.store(listener);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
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
