// SPDX-License-Identifier: GPL-2.0-or-later
// retrace-record: plays the show on a virtual clock and records what it shows.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "control/program.h"
#include "platform/ending_signals.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/quote.h"
#include "platform/headless/record_options.h"

namespace {

void Say(const std::string& line) { std::fprintf(stderr, "retrace-record: %s\n", line.c_str()); }

// Keys typed before the show's keyboard handler is in place go to the system, as on the machine.
void SayIfKeysWentToTheSystem(const retrace::RecordSettings& settings, std::uint32_t first_key_refresh,
                              const retrace::HeadlessBackend& backend) {
  if (settings.headless.keys.empty()) return;
  const std::uint32_t taking = backend.first_refresh_taking_keys();
  const std::string file = retrace::Quote(settings.keys_path);
  if (taking == 0 && first_key_refresh < backend.refreshes_recorded()) {
    Say(file + ": the recording ended before the show took keys; the keys went to the system");
  } else if (taking != 0 && first_key_refresh < taking) {
    Say(file + ": keys before refresh " + std::to_string(taking) + " go to the system, not the show (the first is at refresh " +
        std::to_string(first_key_refresh) + ")");
  }
}

// The first ending signal that arrived, 0 while none has.
std::atomic<int> g_caught{0};
// Written once an ending signal has arrived, for what waits before the show (the keys file, a
// FIFO that the log goes to) to stop waiting.
int g_end_fds[2] = {-1, -1};

// The recording being made, for an ending signal to end its video's encoder at once.
std::mutex g_ending_mutex;
retrace::HeadlessBackend* g_ending_backend = nullptr;

void SetEndingBackend(retrace::HeadlessBackend* backend) {
  const std::lock_guard<std::mutex> lock(g_ending_mutex);
  g_ending_backend = backend;
}

}  // namespace

int main(int argc, char** argv) {
  // An ending signal never ends the recorder while the module's temporary file exists, and never
  // leaves an output half-written: it is noted, and the recording ends at the next refresh through
  // the show's own way out; a video being made is given up at once. A closed pipe fails a write
  // like a full disk does.
  if (pipe2(g_end_fds, O_CLOEXEC | O_NONBLOCK) != 0) g_end_fds[0] = g_end_fds[1] = -1;
  retrace::HoldEndingSignals([](int signal_number) {
    int none = 0;
    g_caught.compare_exchange_strong(none, signal_number);
    if (g_end_fds[1] >= 0) (void)!write(g_end_fds[1], "", 1);
    const std::lock_guard<std::mutex> lock(g_ending_mutex);
    if (g_ending_backend != nullptr) g_ending_backend->AbandonVideo();
  });
#if defined(SIGPIPE)
  signal(SIGPIPE, SIG_IGN);
#endif

  retrace::RecordSettings settings;
  settings.headless.date = retrace::LocalCalendarDate();
  settings.headless.end_fd = g_end_fds[0];
  const std::string refusal = retrace::ParseRecordArguments(argc, argv, settings);
  // Ended while it waited for the keys file: the refusal is only that.
  if (g_caught.load() != 0) return 128 + g_caught.load();
  if (!refusal.empty()) {
    Say(refusal);
    return 2;
  }
  if (settings.help) {
    std::fputs(retrace::RecordUsage(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      Say(std::string("cannot write standard output: ") + std::strerror(errno));
      return 1;
    }
    return 0;
  }
  if (g_caught.load() != 0) return 128 + g_caught.load();

  const std::uint32_t first_key_refresh = settings.headless.keys.empty() ? 0 : settings.headless.keys.begin()->first;
  settings.headless.end_request = &g_caught;
  settings.headless.progress = !settings.headless.video_path.empty() && isatty(STDERR_FILENO) == 1;
  // Ended while it waited for the log's reader: the log is not written, and the recording ends at
  // its first refresh.
  retrace::HeadlessBackend backend(settings.headless);
  if (backend.failed()) {
    Say(backend.failure());
    return 2;
  }
  SetEndingBackend(&backend);
  const retrace::ProgramEnd end = retrace::RunProgram(backend);
  SetEndingBackend(nullptr);
  SayIfKeysWentToTheSystem(settings, first_key_refresh, backend);
  const retrace::RecordingEnd finished = retrace::FinishRecording(settings, backend, end);
  if (!finished.failure.empty()) Say(finished.failure);
  // A failed output is the recording's end, whatever signal came; otherwise an ending signal's
  // code wins over the show's.
  if (g_caught.load() != 0 && !backend.failed()) return 128 + g_caught.load();
  return finished.exit_code;
}
