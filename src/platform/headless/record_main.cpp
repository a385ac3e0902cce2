// retrace-record: plays the show on a virtual clock and records what it shows.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "control/program.h"
#include "music/music.h"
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

// The recording being made, for an ending signal to end its video's encoder at once.
std::mutex ending_mutex;
retrace::HeadlessBackend* ending_backend = nullptr;

void SetEndingBackend(retrace::HeadlessBackend* backend) {
  const std::lock_guard<std::mutex> lock(ending_mutex);
  ending_backend = backend;
}

}  // namespace

int main(int argc, char** argv) {
  // An ending signal never ends the recorder while the module's temporary file exists, and never
  // leaves an output half-written: it is noted, and the recording ends at the next refresh through
  // the show's own way out; a video being made is given up at once. A closed pipe fails a write
  // like a full disk does.
  static std::atomic<int> caught{0};
  retrace::HoldEndingSignals([](int signal_number) {
    int none = 0;
    caught.compare_exchange_strong(none, signal_number);
    const std::lock_guard<std::mutex> lock(ending_mutex);
    if (ending_backend != nullptr) ending_backend->AbandonVideo();
  });
#if defined(SIGPIPE)
  signal(SIGPIPE, SIG_IGN);
#endif

  retrace::RecordSettings settings;
  settings.headless.date = retrace::LocalCalendarDate();
  if (const std::string refusal = retrace::ParseRecordArguments(argc, argv, settings); !refusal.empty()) {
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
  if (caught.load() != 0) return 128 + caught.load();

  const std::string& sound_path = settings.headless.wav_path.empty() ? settings.headless.video_path : settings.headless.wav_path;
  const bool wants_sound = !sound_path.empty();
  const std::uint32_t first_key_refresh = settings.headless.keys.empty() ? 0 : settings.headless.keys.begin()->first;
  settings.headless.end_request = &caught;
  settings.headless.progress = !settings.headless.video_path.empty() && isatty(STDERR_FILENO) == 1;
  retrace::HeadlessBackend backend(settings.headless);
  if (!backend.output_ok()) {
    Say(backend.output_failure());
    return 2;
  }
  SetEndingBackend(&backend);
  int code = retrace::RunProgram(backend);
  SetEndingBackend(nullptr);
  SayIfKeysWentToTheSystem(settings, first_key_refresh, backend);
  if (!backend.output_ok()) {
    Say(backend.output_failure());
    return 1;
  }
  if (wants_sound && retrace::Music.MusicOffFlag == retrace::kMusicOff) {
    // Asked for sound and given none: the show itself goes on silently, the recording has failed.
    Say(retrace::Quote(sound_path) + " has no music: the music could not be started: " + retrace::Music.Failure);
    code = 1;
  }
  if (caught.load() != 0) code = 128 + caught.load();
  return code;
}
