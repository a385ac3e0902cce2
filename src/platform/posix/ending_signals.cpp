// SPDX-License-Identifier: GPL-2.0-or-later
// The ending signals on a POSIX host: held in every thread and taken by one thread of their own in
// sigwait; a signal that is to end the process is raised again with its default action.
#include "platform/ending_signals_host.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "platform/ending_signals.h"

namespace retrace {

namespace {

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&set, s);
  return set;
}

void TakeEndingSignals() {
  pthread_setname_np(pthread_self(), "signals");
  const sigset_t set = EndingSet();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (!TellEndingSignalListener(signal_number)) EndByEndingSignal(signal_number);
  }
}

}  // namespace

void StartTakingEndingSignals() {
  const sigset_t set = EndingSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(TakeEndingSignals).detach();
}

void EndAsEndingSignalWould(int signal_number) {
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

}  // namespace retrace
