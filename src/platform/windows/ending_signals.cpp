// SPDX-License-Identifier: GPL-2.0-or-later
// The ending signals on Windows: a console's control events. Ctrl+C and Ctrl+Break stand for
// SIGINT, closing the console for SIGHUP, the session's end (logging off, shutting down) for
// SIGTERM, so that the programs answer them as they answer the signals on Linux.
//
// Windows calls the handler on a thread it makes for the event, which is what the POSIX form's
// own signals thread is. After a close, log-off or shutdown event the system ends the process
// once the handler returns (or a few seconds after), so for those the handler does not return
// while the program is ending its own way: the process ends when main returns.
#include "platform/ending_signals_host.h"

#include <windows.h>

#include <csignal>

#include "platform/ending_signals.h"

namespace retrace {

namespace {

constexpr int kHangUp = 1;  // SIGHUP's number, which the Windows C runtime has no name for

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
  const int signal_number = SignalFor(event);
  if (!TellEndingSignalListener(signal_number)) EndByEndingSignal(signal_number);
  // Returning lets the system end the process at once after these; the program ends it first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void StartTakingEndingSignals() { SetConsoleCtrlHandler(OnControlEvent, TRUE); }

// The exit code that a shell on Linux reports for a process the signal ended (130 for SIGINT, 129
// for SIGHUP, 143 for SIGTERM), so that whoever started the program reads the end alike.
void EndAsEndingSignalWould(int signal_number) { ExitProcess(128 + static_cast<UINT>(signal_number)); }

}  // namespace retrace
