// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a program from outside: SIGHUP, SIGINT, SIGQUIT and SIGTERM.
//
// A signal is delivered to any one thread of the process that does not hold it. A program with
// several threads (the window's show thread, SDL's audio and event threads, the sound server's)
// therefore holds these four in every thread, from before the first thread exists, and takes them in
// one place: a thread of their own that waits for them and tells the program. So an ending signal
// never ends the process in the middle of something, with the module's temporary file still there;
// the program ends itself in its own way.
//
// Wiring: the first thing `main` does is call HoldEndingSignals, before any thread is made (threads
// inherit the held signals from the thread that makes them).
//
// What an arrival does is the same on every host (platform/ending_signals.cpp); how the signals
// arrive, and how the process ends as one of them would, is the host's
// (platform/ending_signals_host.h).
#pragma once

namespace retrace {

// Called on the signals' own thread, once for every ending signal that arrives. It may do anything
// that is safe from another thread (set an atomic flag, write to an eventfd); it is not a signal
// handler, so it is not limited to async-signal-safe calls.
using EndingSignalListener = void (*)(int signal_number);

// Holds the ending signals in the calling thread, and so in every thread it or they make from now on,
// and starts the thread that takes them. With a listener, each arrival is told to it and the program
// ends in its own way; without one, an arrival ends the process as the signal's default action
// does, but only once no EndingSignalsWait lives. A signal the program was started with ignored (as
// `nohup` ignores SIGHUP) stays ignored. Only the first call has an effect.
void HoldEndingSignals(EndingSignalListener listener = nullptr);

// Ends the process as `signal_number`'s default action does, once no EndingSignalsWait lives: a
// listener's last resort, when the program cannot end in its own way. Any thread.
[[noreturn]] void EndByEndingSignal(int signal_number);

// While one of these lives, an ending signal that is to end the process by its default action (no
// listener) waits: it is made around something that must not outlive the program, such as a
// temporary file, and goes once that thing is gone. With a listener it changes nothing.
class EndingSignalsWait {
 public:
  EndingSignalsWait();
  ~EndingSignalsWait();
  EndingSignalsWait(const EndingSignalsWait&) = delete;
  EndingSignalsWait& operator=(const EndingSignalsWait&) = delete;
};

}  // namespace retrace
