#include "platform/headless/ending_signals.h"

#include <signal.h>

namespace retrace {

namespace {

std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free value");

void OnEndingSignal(int signal_number) {
  int none = 0;
  g_caught.compare_exchange_strong(none, signal_number);
}

}  // namespace

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  // Writes and reads go on undisturbed; the recording looks at the note once per refresh.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

const std::atomic<int>& CaughtEndingSignal() { return g_caught; }

}  // namespace retrace
