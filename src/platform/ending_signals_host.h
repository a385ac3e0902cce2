// SPDX-License-Identifier: GPL-2.0-or-later
// The host's part of the ending signals (platform/ending_signals.h). What the signals do once they
// arrive (tell the listener, or end the process once no EndingSignalsWait lives) is the same on
// every host and is kept in platform/ending_signals.cpp; how they arrive and how the process ends
// as one of them would is the host's: POSIX (a thread of their own in sigwait, the signal raised
// again with its default action) in platform/posix/, Windows (the console's control events, the
// exit code 128 + the signal's number) in platform/windows/.
#pragma once

namespace retrace {

// Has the ending signals delivered to the program from now on, each arrival handed to
// TellEndingSignalListener and, where that finds no listener, to EndByEndingSignal. Called once,
// by the first HoldEndingSignals, before any thread of the program's is made.
void StartTakingEndingSignals();

// Ends the process as `signal_number` would have without being taken. Called once nothing that
// must go first is left, with the watch locked so that nothing new of that kind can begin.
[[noreturn]] void EndAsEndingSignalWould(int signal_number);

// Tells the listener that `signal_number` arrived; false when there is none.
bool TellEndingSignalListener(int signal_number);

}  // namespace retrace
