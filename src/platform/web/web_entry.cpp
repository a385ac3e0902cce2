// SPDX-License-Identifier: GPL-2.0-or-later
// What the page (web/page.js) calls: the show in real time, its keys and sound, the picture to draw,
// and the recorder on a virtual clock for tests.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/program.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/quote.h"
#include "platform/headless/record_options.h"
#include "platform/picture_scaler.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_picture.h"

namespace {

using retrace::WebBackend;

// The show that is playing (or last played), for the calls that come from the page meanwhile.
std::unique_ptr<WebBackend> g_show;
std::vector<std::int16_t> g_sound;
retrace::WebPicture g_picture;

std::string g_record_log;
std::string g_record_failure;

// Without a limit of its own a recording stops after this many refreshes (some 24 minutes of the
// show): the hidden part, which plays until it is ended, would otherwise fill the page's memory.
constexpr std::uint32_t kRecordRefreshesUnlessGiven = 100000;

// The page's keys=REFRESH:HEX[.HEX...],... as the recorder's keys file: entry n on line n (an empty
// entry a blank line), "REFRESH HEX HEX ...". A word the file could not carry as one word (an empty
// one, or one with a space or a '#') is refused here as the recorder refuses a word it cannot read.
struct KeysFile {
  std::string text;
  std::string failure;
};

KeysFile PageKeysAsFile(std::string_view keys) {
  KeysFile file;
  std::size_t number = 0;
  while (file.failure.empty()) {
    ++number;
    const std::size_t comma = keys.find(',');
    const std::string_view entry = keys.substr(0, comma);
    if (!entry.empty()) {
      const std::size_t colon = entry.find(':');
      std::vector<std::string_view> words = {entry.substr(0, colon)};
      for (std::string_view codes = colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);;) {
        const std::size_t dot = codes.find('.');
        words.push_back(codes.substr(0, dot));
        if (dot == std::string_view::npos) break;
        codes.remove_prefix(dot + 1);
      }
      // "REFRESH" alone, or "REFRESH:", has no codes: the file's line then has none either.
      if (colon == std::string_view::npos || (words.size() == 2 && words[1].empty())) words.resize(1);
      for (std::size_t i = 0; i < words.size() && file.failure.empty(); ++i) {
        if (!words[i].empty() && words[i].find_first_of(" \t\r\n\v\f#") == std::string_view::npos) continue;
        file.failure = retrace::Quote("keys") + ":" + std::to_string(number) + ": " +
                       (i == 0 ? "refresh number expected, found " : "scan code byte in hex expected, found ") +
                       retrace::Quote(words[i], 32);
      }
      for (std::size_t i = 0; i < words.size(); ++i) (file.text += i ? " " : "") += words[i];
    }
    file.text += '\n';
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return file;
}

// How the page wants the picture: 0 for the screen's own pixels in RGBA bytes (the canvas's size
// ignored), 1 for its indices and colours for a canvas of `width` x `height` device pixels.
void ChooseOutput(int indices, int& width, int& height, retrace::VideoMode mode) {
  g_picture.set_output(indices != 0 ? retrace::WebPicture::Output::Indices : retrace::WebPicture::Output::ScreenPixels);
  if (indices == 0) {
    width = retrace::ScreenPixelWidth(mode);
    height = retrace::ScreenPixelHeight(mode);
  }
}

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

// The show's newest screen in the form ChooseOutput says (null when the canvas already shows it at
// that size); the sizes and the indices then in the retrace_web_picture_* calls.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* retrace_web_picture(int indices, int width, int height) {
  if (!g_show) return nullptr;
  ChooseOutput(indices, width, height, g_show->newest().mode);
  return g_picture.Draw(g_show->newest(), g_show->newest_serial(), width, height);
}

// The title picture under the base palette, for the page's cover, in the same forms.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* retrace_web_cover(int indices, int width, int height) {
  ChooseOutput(indices, width, height, retrace::VideoMode::Mode13h);
  return g_picture.DrawCover(width, height);
}

EMSCRIPTEN_KEEPALIVE int retrace_web_picture_source_width() { return g_picture.source_width(); }
EMSCRIPTEN_KEEPALIVE int retrace_web_picture_source_height() { return g_picture.source_height(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* retrace_web_picture_indices() { return g_picture.indices(); }
EMSCRIPTEN_KEEPALIVE int retrace_web_picture_step_x() { return g_picture.step_x(); }
EMSCRIPTEN_KEEPALIVE int retrace_web_picture_step_y() { return g_picture.step_y(); }

// The 4:3 box in an output of `width` x `height` device pixels: x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int* retrace_web_fit_box(int width, int height) {
  static int fitted[4];
  const retrace::PictureBox box = retrace::FitPictureBox(width, height);
  fitted[0] = box.x;
  fitted[1] = box.y;
  fitted[2] = box.width;
  fitted[3] = box.height;
  return fitted;
}

// The recorder, on a virtual clock, for the page's ?record. Its arguments are the recorder's own
// (--date, --max-refreshes and a keys file made from the page's keys=), each given as the page
// read it (null when absent, `bytes` long, so that no character is lost on the way), and read by
// the recorder's own parser: what it refuses, the page refuses with the same words. Returns the
// log exactly as retrace-record --log writes it, or null with the reason in
// retrace_web_record_failure().
EMSCRIPTEN_KEEPALIVE const char* retrace_web_record(const char* date, int date_bytes, const char* max, int max_bytes,
                                                    const char* keys, int keys_bytes) {
  // The log and the keys go through the recorder's own files, here on the page's in-memory file
  // system; the keys file's name is what the recorder's messages about it say.
  static constexpr char kLogPath[] = "/tmp/retrace-record.log";
  static constexpr char kKeysPath[] = "keys";
  g_record_log.clear();
  g_record_failure.clear();
  std::vector<std::string> arguments = {"retrace-record", "--log", kLogPath};
  if (date != nullptr) arguments.insert(arguments.end(), {"--date", std::string(date, date_bytes)});
  if (max != nullptr) arguments.insert(arguments.end(), {"--max-refreshes", std::string(max, max_bytes)});
  if (keys != nullptr) {
    const KeysFile made = PageKeysAsFile(std::string_view(keys, keys_bytes));
    if (!made.failure.empty()) {
      g_record_failure = made.failure;
      return nullptr;
    }
    if (FILE* out = std::fopen(kKeysPath, "wb")) {
      const bool written = std::fwrite(made.text.data(), 1, made.text.size(), out) == made.text.size();
      if (std::fclose(out) != 0 || !written) g_record_failure = "cannot write the keys file";
    } else {
      g_record_failure = "cannot write the keys file";
    }
    if (!g_record_failure.empty()) return nullptr;
    arguments.insert(arguments.end(), {"--keys", kKeysPath});
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  retrace::RecordSettings settings;
  settings.headless.date = retrace::WebBackend::BrowserDate();
  g_record_failure = retrace::ParseRecordArguments(static_cast<int>(argv.size()), argv.data(), settings);
  std::remove(kKeysPath);
  if (!g_record_failure.empty()) return nullptr;
  // A run with no end of its own (the hidden part plays until it is ended) ends here.
  if (settings.headless.max_refreshes == 0) settings.headless.max_refreshes = kRecordRefreshesUnlessGiven;
  {
    retrace::HeadlessBackend backend(std::move(settings.headless));
    if (!backend.failed()) retrace::RunProgram(backend);
    g_record_failure = backend.failure();
  }
  if (g_record_failure.empty()) {
    if (FILE* in = std::fopen(kLogPath, "rb")) {
      char chunk[4096];
      for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) g_record_log.append(chunk, n);
      if (std::ferror(in) != 0) g_record_failure = "cannot read the log back";
      std::fclose(in);
    } else {
      g_record_failure = "cannot read the log back";
    }
  }
  std::remove(kLogPath);
  return g_record_failure.empty() ? g_record_log.c_str() : nullptr;
}

// Why the last recording gave no log ("" if it gave one).
EMSCRIPTEN_KEEPALIVE const char* retrace_web_record_failure() { return g_record_failure.c_str(); }

}  // extern "C"
