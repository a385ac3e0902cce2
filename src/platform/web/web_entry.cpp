// What the page (web/page.js) calls: the show in real time, its keys and sound, the picture to draw,
// and the recorder on a virtual clock for tests.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/headless/headless_backend.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_picture.h"

namespace {

using retrace::WebBackend;

// The show that is playing (or last played), for the calls that come from the page meanwhile.
std::unique_ptr<WebBackend> g_show;
std::vector<std::int16_t> g_sound;
retrace::WebPicture g_picture;

std::map<std::uint32_t, std::vector<std::uint8_t>> g_record_keys;
std::string g_record_log;

}  // namespace

extern "C" {

// Plays the show; the call suspends at every retrace wait and returns when the show has ended.
EMSCRIPTEN_KEEPALIVE int retrace_web_play(int with_sound) {
  g_show = std::make_unique<WebBackend>(with_sound != 0);
  // A new show's screens are numbered afresh.
  g_picture = retrace::WebPicture();
  return retrace::RunProgram(*g_show).exit_code;
}

EMSCRIPTEN_KEEPALIVE void retrace_web_key(const char* code, int pressed) {
  if (g_show) g_show->KeyEvent(code, pressed != 0);
}

// `frames` of 16-bit stereo sound, or null while no music plays.
EMSCRIPTEN_KEEPALIVE const std::int16_t* retrace_web_mix(int frames) {
  g_sound.resize(static_cast<std::size_t>(frames) * 2);
  return g_show && g_show->MixSound(g_sound.data(), static_cast<std::size_t>(frames)) ? g_sound.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t retrace_web_refresh() { return g_show ? g_show->refresh() : 0; }

EMSCRIPTEN_KEEPALIVE double retrace_web_missed_refreshes() {
  return g_show ? static_cast<double>(g_show->missed_refreshes()) : 0.0;
}

// The show's newest screen for a canvas of `width` x `height` device pixels (RGBA bytes, rows one
// after the other), or null when the canvas already shows it at that size.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* retrace_web_picture(int width, int height) {
  if (!g_show) return nullptr;
  return g_picture.Draw(g_show->newest(), g_show->newest_serial(), width, height);
}

// The title picture under the base palette, for the page's cover.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* retrace_web_cover(int width, int height) {
  return g_picture.DrawCover(width, height);
}

// The recorder: scan code bytes to hand over at a refresh, then the run and its log.
EMSCRIPTEN_KEEPALIVE void retrace_web_record_key(std::uint32_t refresh, int byte) {
  g_record_keys[refresh].push_back(static_cast<std::uint8_t>(byte));
}

// Records the show on a virtual clock (date given; `max_refreshes` 0 for no limit) and returns its
// log, exactly as retrace-record --log writes it; null if the log could not be kept.
EMSCRIPTEN_KEEPALIVE const char* retrace_web_record(int year, int month, int day, std::uint32_t max_refreshes) {
  // The log goes through the recorder's own output file, here on the page's in-memory file system.
  static constexpr char kLogPath[] = "/tmp/retrace-record.log";
  g_record_log.clear();
  retrace::HeadlessOptions options;
  options.date = {year, month, day};
  options.keys = std::move(g_record_keys);
  g_record_keys.clear();
  options.max_refreshes = max_refreshes;
  options.log_path = kLogPath;
  bool ok = false;
  {
    retrace::HeadlessBackend backend(std::move(options));
    retrace::RunProgram(backend);
    ok = !backend.failed();
  }
  if (!ok) return nullptr;
  bool read = false;
  if (FILE* in = std::fopen(kLogPath, "rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) g_record_log.append(chunk, n);
    read = std::ferror(in) == 0;
    std::fclose(in);
  }
  std::remove(kLogPath);
  return read ? g_record_log.c_str() : nullptr;
}

}  // extern "C"
