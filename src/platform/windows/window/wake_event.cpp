// SPDX-License-Identifier: GPL-2.0-or-later
// The window thread's wake-up on Windows: an event, waited for together with the thread's own
// window messages (which is what the display's connection is on X).
#include "platform/wake_event.h"

#include <windows.h>

#include "platform/windows/windows_text.h"

namespace retrace {

struct WakeEvent::Host {
  HANDLE event = nullptr;
};

WakeEvent::WakeEvent() : host_(std::make_unique<Host>()) {}

WakeEvent::~WakeEvent() {
  if (host_->event != nullptr) CloseHandle(host_->event);
}

bool WakeEvent::Open(std::string& failure) {
  // Auto-reset: a wait that sees it set uses it up.
  host_->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (host_->event == nullptr) failure = windows::ErrorText(GetLastError());
  return host_->event != nullptr;
}

void WakeEvent::Signal() { SetEvent(host_->event); }

bool WakeEvent::Wait(int /*display*/, int timeout_ms) {
  const DWORD woke = MsgWaitForMultipleObjectsEx(1, &host_->event, static_cast<DWORD>(timeout_ms), QS_ALLINPUT,
                                                 MWMO_INPUTAVAILABLE);
  return woke == WAIT_OBJECT_0;
}

}  // namespace retrace
