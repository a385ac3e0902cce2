// SPDX-License-Identifier: GPL-2.0-or-later
// The page in a real browser: Debian's Chromium, driven by tests/web/driver.mjs through
// puppeteer-core, plays the page that scripts/build-web built. What it saw is checked here against
// the native recorder: the in-page recorder's logs byte for byte, and the canvas's screenshots
// against the recorder's frames by the comparison the window's tests make.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "assets/assets.h"
#include "control/keyboard.h"
#include "e2e/e2e_support.h"
#include "e2e/window_run.h"
#include "platform/screen_image.h"
#include "support/headless_run.h"

namespace retrace::e2e {
namespace {

// A quiet date: the show starts at once.
constexpr char kQuietDate[] = "1999-06-01";

// What the driver saw: its facts by their first word, each the list of the line's other words.
struct Drive {
  fs::path dir;
  std::multimap<std::string, std::vector<std::string>> facts;

  bool has(const std::string& key) const { return facts.count(key) != 0; }
  const std::vector<std::string>& fact(const std::string& key) const {
    static const std::vector<std::string> none;
    const auto it = facts.find(key);
    return it == facts.end() ? none : it->second;
  }
  std::string word(const std::string& key, std::size_t i) const {
    const auto& f = fact(key);
    return i < f.size() ? f[i] : std::string();
  }
  double number(const std::string& key, std::size_t i) const {
    const std::string w = word(key, i);
    return w.empty() ? -1.0 : std::stod(w);
  }
  // Refreshes per second from a fact of a first refresh, a last one and the milliseconds between.
  double rate(const std::string& key, std::size_t first, std::size_t last, std::size_t millis) const {
    return (number(key, last) - number(key, first)) * 1000 / number(key, millis);
  }
  // Console messages that are errors or warnings, and failed loads.
  std::vector<std::string> Complaints() const {
    std::vector<std::string> out;
    for (const auto& [key, words] : facts) {
      if (key != "console" || words.empty()) continue;
      if (words[0] == "error" || words[0] == "warn" || words[0] == "warning" || words[0] == "pageerror" ||
          words[0] == "requestfailed" || words[0] == "assert") {
        std::string line;
        for (const auto& w : words) line += w + " ";
        out.push_back(line);
      }
    }
    return out;
  }
};

std::ostream& operator<<(std::ostream& out, const Drive& drive) {
  return out << testing::ReadWholeFile(drive.dir / "result.txt");
}

// A fact's words as the driver wrote them, one space apart.
std::string Sentence(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Runs one scenario of the driver against the built page, in `browser` ("chromium" or "firefox",
// with "@SCALE" for other than 1.5 device pixels per CSS pixel), with the environment changed by
// `env` (a sound server's, say).
Drive RunDriver(const ScratchDir& scratch, const std::vector<std::string>& scenario,
                const std::string& browser = "chromium", const EnvChanges& env = {}) {
  static int serial = 0;
  Drive drive;
  drive.dir = scratch / ("browser-" + std::to_string(++serial));
  std::vector<std::string> argv = {RETRACE_NODE, RETRACE_WEB_DRIVER, browser, RETRACE_WEB_PAGE, drive.dir.string()};
  argv.insert(argv.end(), scenario.begin(), scenario.end());
  RunCommand(argv, env, std::chrono::minutes(5));
  std::ifstream in(drive.dir / "result.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, word;
    words >> key;
    std::vector<std::string> rest;
    while (words >> word) rest.push_back(word);
    drive.facts.emplace(key, rest);
  }
  return drive;
}

// The scenario ran to its end (a test that did not is told what the driver saw).
#define ASSERT_DRIVEN(drive) \
  ASSERT_TRUE((drive).has("done")) << "the browser's run did not finish:\n" << (drive)

// Every test plays the page that scripts/build-web left, in a scratch folder of its own.
class WebPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(fs::path(RETRACE_WEB_PAGE) / "retrace.wasm"))
        << "no page in " RETRACE_WEB_PAGE " (run scripts/build-web)";
  }
  ScratchDir scratch;
};
class WebRecorder : public WebPage {};

// A folder for a sound server of the test's own.
fs::path SoundServerDir(const ScratchDir& scratch) {
  const fs::path dir = scratch / "sound-server";
  fs::create_directories(dir / "runtime");
  return dir;
}

// The same checks in each browser the page is for: Chromium, and Firefox ESR, which is given a
// sound server of its own (headless Chromium plays into a sound output of its own without one).
class InEachBrowser : public WebPage, public ::testing::WithParamInterface<std::string> {
 protected:
  Drive Run(const std::vector<std::string>& scenario) {
    if (GetParam() == "firefox" && !sound_server_) sound_server_.emplace(SoundServerDir(scratch));
    return RunDriver(scratch, scenario, GetParam(), sound_server_ ? sound_server_->ClientEnv() : EnvChanges{});
  }

 private:
  std::optional<SoundServer> sound_server_;
};
class WebRecorderInEachBrowser : public InEachBrowser {};

std::string BrowserName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  name[0] = static_cast<char>(std::toupper(name[0]));
  return name;
}

using testing::ScriptedKeys;

// Keys as the page's ?record takes them.
std::string KeysQuery(const ScriptedKeys& keys) {
  std::ostringstream out;
  for (const auto& [refresh, bytes] : keys) {
    if (out.tellp() > 0) out << ',';
    out << refresh << ':';
    for (std::size_t i = 0; i < bytes.size(); ++i) out << (i ? "." : "") << std::hex << int{bytes[i]} << std::dec;
  }
  return out.str();
}

// The native recorder's log of the show with these keys, and its file.
fs::path NativeLog(const ScratchDir& scratch, const std::string& name, const ScriptedKeys& keys, std::uint32_t max) {
  const fs::path keys_file = scratch / (name + ".keys");
  std::ofstream(keys_file) << testing::KeysFileText(keys);
  const fs::path log = scratch / (name + ".native.log");
  std::vector<std::string> argv = {RETRACE_RECORD_BINARY, "--date", kQuietDate, "--keys", keys_file.string(),
                                   "--log", log.string()};
  if (max != 0) argv.insert(argv.end(), {"--max-refreshes", std::to_string(max)});
  EXPECT_EQ(RunCommand(argv, {}, std::chrono::minutes(2)).exit_code, 0) << name;
  return log;
}

// The first refresh of `scene` in a recorder's log, or 0.
std::uint32_t FirstRefreshOf(const fs::path& log, const std::string& scene) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("\t" + scene + "\t") != std::string::npos) return static_cast<std::uint32_t>(std::stoul(line));
  }
  return 0;
}

TEST_P(WebRecorderInEachBrowser, LogsEqualTheNativeRecordersByteForByte) {
  ScriptedKeys f12_held{{100, {0x58}}, {1500, {0xD8}}};
  ScriptedKeys escape{{1500, {0x01, 0x81}}};
  const ScriptedKeys hidden = testing::HiddenSequenceKeys(1100, 2);
  // The hidden part plays until it is ended: 2,000 of its refreshes are recorded.
  const std::uint32_t hidden_starts = FirstRefreshOf(NativeLog(scratch, "probe", hidden, 4000), "HiddenPartScene");
  ASSERT_GT(hidden_starts, 0u) << "the hidden sequence did not unlock the hidden part";
  struct Case {
    std::string name;
    ScriptedKeys keys;
    std::uint32_t max_refreshes;
  };
  const Case cases[] = {
      {"no keys", {}, 0},
      {"F12 held", f12_held, 0},
      {"ESC mid-show", escape, 0},
      {"the hidden sequence", hidden, hidden_starts + 2000},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    for (char& ch : name) ch = ch == ' ' ? '-' : ch;
    const fs::path native = NativeLog(scratch, name, c.keys, c.max_refreshes);
    std::string query = std::string("date=") + kQuietDate + "&keys=" + KeysQuery(c.keys);
    if (c.max_refreshes != 0) query += "&max=" + std::to_string(c.max_refreshes);
    const Drive drive = Run({"record", query});
    ASSERT_DRIVEN(drive);
    const std::string page_log = testing::ReadWholeFile(drive.dir / "record.log");
    const std::string native_log = testing::ReadWholeFile(native);
    EXPECT_GT(native_log.size(), 1000u) << c.name;
    EXPECT_TRUE(page_log == native_log) << c.name << ": the page's log differs from retrace-record's ("
                                        << page_log.size() << " and " << native_log.size() << " bytes)";
    EXPECT_TRUE(drive.Complaints().empty()) << c.name << ":\n" << drive;
  }
}

// Whether a screenshot taken while the page said `before` .. `after` shows one of the recorder's
// frames of those refreshes (the canvas draws a refresh a little after it began).
::testing::AssertionResult ShowsARecordedFrame(const Drive& drive, const std::vector<std::string>& shot,
                                               const std::vector<std::string>& recorder_arguments,
                                               const ScratchDir& scratch) {
  const auto before = static_cast<std::uint32_t>(std::stoul(shot.at(2)));
  const auto after = static_cast<std::uint32_t>(std::stoul(shot.at(3)));
  const Recording frames = Record(recorder_arguments, before > 4 ? before - 4 : 0, after + 2, scratch);
  const Image image = ReadPng(drive.dir / shot.at(1));
  if (image.width == 0) return ::testing::AssertionFailure() << "cannot read " << shot.at(1);
  const Match match = BestMatch(image, PictureRect(image.width, image.height), frames);
  if (match.mismatch < kMaxMismatch) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shot.at(1) << " taken between refreshes " << before << " and " << after
                                       << ": best frame " << match.refresh << ", mismatch " << match.mismatch;
}

// Whether the page's screenshot at the show's end shows the recorder's screen at exit.
::testing::AssertionResult ShowsTheScreenAtExit(const Drive& drive, const std::vector<std::string>& recorder_arguments,
                                                const ScratchDir& scratch) {
  const Recording whole = Record(recorder_arguments, 1, 0, scratch);
  if (whole.rows.empty()) return ::testing::AssertionFailure() << "no recording";
  const auto last = whole.rows.back().refresh;
  for (auto [it, end] = drive.facts.equal_range("shot"); it != end; ++it) {
    if (it->second.at(0) != "end") continue;
    const Image image = ReadPng(drive.dir / it->second.at(1));
    const Match match = BestMatch(image, PictureRect(image.width, image.height),
                                  Record(recorder_arguments, last, last, scratch));
    if (match.mismatch < kMaxMismatch) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page's last screen: mismatch " << match.mismatch;
  }
  return ::testing::AssertionFailure() << "no screenshot at the end";
}

TEST_P(InEachBrowser, CanvasShowsTheRecordersFramesAndTheShowEndsOnTheTextScreenWithNothingLeftRunning) {
  const Recording show = Record({"--date", TodayArgument()}, 1, 0, scratch);
  ASSERT_GT(show.rows.size(), 3000u);
  const Drive drive = Run({"play", "500,1200,2000,2700"});
  ASSERT_DRIVEN(drive);
  // At the screen's real 1.5 device pixels per CSS pixel: 1440x900 device pixels, the 4:3 box
  // 1200x900 of them.
  EXPECT_EQ(drive.number("device-pixel-ratio", 0), 1.5) << drive;
  EXPECT_EQ(drive.fact("picture"), (std::vector<std::string>{"2d", "120", "0", "1200", "900"})) << drive;
  int shots = 0;
  for (auto [it, end] = drive.facts.equal_range("shot"); it != end; ++it) {
    if (it->second.at(0) != "moment") continue;
    ++shots;
    EXPECT_TRUE(ShowsARecordedFrame(drive, it->second, {"--date", TodayArgument()}, scratch));
  }
  EXPECT_EQ(shots, 4);
  // Its end: the whole show, then the cleared text screen (the recorder's screen at exit).
  EXPECT_GE(drive.number("ended", 0), static_cast<double>(show.rows.size() - 2));
  EXPECT_TRUE(ShowsTheScreenAtExit(drive, {"--date", TodayArgument()}, scratch));
  EXPECT_EQ(drive.fact("running"), (std::vector<std::string>{"false", "false", "false"}))
      << "drawing, clock, sound still going after the show";
  // Not one error or warning in the page's console, all show long.
  EXPECT_TRUE(drive.Complaints().empty()) << drive;
}

TEST_F(WebPage, MusicPlaysAfterTheStartClickThroughAWorkletOrAScriptProcessor) {
  for (const std::string output : {"worklet", "script-processor"}) {
    const Drive drive = RunDriver(scratch, {"sound", output});
    ASSERT_DRIVEN(drive);
    EXPECT_EQ(drive.word("sound", 0), output);
    // The tap on the output: the music, not silence (the module's peaks are far above this).
    EXPECT_GT(drive.number("level", 0), 0.05) << output << "\n" << drive;
  }
}

TEST_F(WebPage, WebglDrawsTheRecordersFramesAsThe2DCanvasDoes) {
  // Where the renderer is graphics hardware the page draws with WebGL2; here it is told to,
  // on Chromium's software renderer, for the first scenes and the text screen at the end.
  const Drive drive = RunDriver(scratch, {"play", "500,1200"}, "chromium", {{"RENDERER", "webgl2"}});
  ASSERT_DRIVEN(drive);
  EXPECT_EQ(drive.fact("picture"), (std::vector<std::string>{"webgl2", "120", "0", "1200", "900"})) << drive;
  int shots = 0;
  for (auto [it, end] = drive.facts.equal_range("shot"); it != end; ++it) {
    if (it->second.at(0) != "moment") continue;
    ++shots;
    EXPECT_TRUE(ShowsARecordedFrame(drive, it->second, {"--date", TodayArgument()}, scratch));
  }
  EXPECT_EQ(shots, 2);
  EXPECT_TRUE(ShowsTheScreenAtExit(drive, {"--date", TodayArgument()}, scratch));
  EXPECT_TRUE(drive.Complaints().empty()) << drive;
}

TEST_P(InEachBrowser, EscapeEndsTheShowOnTheClearedTextScreenAndPlayAgainStartsAFreshOne) {
  const Drive drive = Run({"escape", "1000"});
  ASSERT_DRIVEN(drive);
  const auto pressed = static_cast<std::uint32_t>(drive.number("pressed", 0));
  // The recorder with ESC at that refresh says how long the rest takes.
  const fs::path keys = scratch / "escape.keys";
  std::ofstream(keys) << pressed << " 01 81\n";
  const Recording escaped = Record({"--date", TodayArgument(), "--keys", keys.string()}, 1, 0, scratch);
  ASSERT_FALSE(escaped.rows.empty());
  // (A busy test machine may make the page miss refreshes on the way, never play the rest slower.)
  EXPECT_LE(drive.number("ended", 0), static_cast<double>(escaped.rows.back().refresh + 70)) << drive;
  EXPECT_TRUE(ShowsTheScreenAtExit(drive, {"--date", TodayArgument(), "--keys", keys.string()}, scratch));
  // "play again" plays a fresh show, with its sound, which ESC ends the same way.
  EXPECT_GE(drive.number("again", 0), 450) << drive;
  EXPECT_EQ(drive.word("again", 1), "worklet");
  for (auto [it, end] = drive.facts.equal_range("running"); it != end; ++it) {
    EXPECT_EQ(it->second, (std::vector<std::string>{"false", "false", "false"})) << "drawing, clock, sound";
  }
  EXPECT_TRUE(drive.Complaints().empty()) << drive;
}

TEST_F(WebPage, TheMusicsStopIsItsFadeToSilencePlayedToItsEnd) {
  const Drive drive = RunDriver(scratch, {"stop", "1000"});
  ASSERT_DRIVEN(drive);
  ASSERT_EQ(drive.fact("sound-end").size(), 6u) << drive;
  // Music was playing up to the stop...
  EXPECT_GT(drive.number("sound-end", 0), 0.05) << drive;
  // ...and what the page sent ends in the fade: its last ten frames near 0 (the end of a ramp of
  // 220 steps down from the music's level, at most a twentieth of it; cut, they are the music),
  // then exact silence.
  EXPECT_LT(drive.number("sound-end", 1), drive.number("sound-end", 0) / 10) << drive;
  EXPECT_GT(drive.number("sound-end", 5), 0) << drive;
  // The output closed only once it had played that far.
  EXPECT_GE(drive.number("sound-end", 3), drive.number("sound-end", 2)) << drive;
}

TEST_P(InEachBrowser, HoldingF12SkipsThroughTheShowWhichPlaysSilentlyWithoutSound) {
  const Drive drive = Run({"f12", "100"});
  ASSERT_DRIVEN(drive);
  EXPECT_EQ(drive.word("sound", 0), "none");
  const auto pressed = static_cast<std::uint32_t>(drive.number("pressed", 0));
  const fs::path keys = scratch / "f12.keys";
  {
    std::ofstream out(keys);
    for (std::uint32_t r = pressed; r < 4000; r += 2) out << r << " 58\n";
  }
  const Recording skipped = Record({"--date", TodayArgument(), "--keys", keys.string()}, 1, 0, scratch);
  ASSERT_FALSE(skipped.rows.empty());
  const Recording plain = Record({"--date", TodayArgument()}, 1, 0, scratch);
  ASSERT_LT(skipped.rows.size() * 2, plain.rows.size());
  // The skipped show's length, as the recorder has it, in real time.
  const double ended = drive.number("ended", 0);
  EXPECT_GE(ended, static_cast<double>(skipped.rows.back().refresh) - 2) << drive;
  EXPECT_LE(ended, static_cast<double>(skipped.rows.back().refresh) + 70) << drive;
}

TEST_F(WebPage, FullScreenByButtonAndAltEnterAndEscapeWithAndWithoutTheKeyboardLock) {
  struct Case {
    std::string mode;
    std::string locked;
    // After the first ESC in full screen: the show's state and whether the page is still full screen.
    std::vector<std::string> after_first_escape;
    bool second_escape_ends;
  };
  const Case cases[] = {
      // The lock gives ESC to the page: it reaches the show.
      {"lock", "true", {"ended", "false"}, false},
      // No lock: the first ESC leaves full screen, the next one reaches the show.
      {"nolock", "false", {"playing", "false"}, true},
  };
  for (const Case& c : cases) {
    const Drive drive = RunDriver(scratch, {"fullscreen", c.mode});
    ASSERT_DRIVEN(drive);
    EXPECT_TRUE(drive.has("fullscreen-by-alt-enter")) << c.mode;
    EXPECT_TRUE(drive.has("left-by-button")) << c.mode;
    EXPECT_EQ(drive.word("escape-locked", 0), c.locked) << c.mode;
    EXPECT_EQ(drive.fact("after-first-escape"), c.after_first_escape) << c.mode << "\n" << drive;
    EXPECT_EQ(drive.word("after-second-escape", 0), c.second_escape_ends ? "ended" : "") << c.mode;
    EXPECT_TRUE(drive.Complaints().empty()) << drive;
  }
}

TEST_F(WebPage, AHiddenTabPausesTheShowAndItsSoundAndGoesOnWhereItStopped) {
  const Drive drive = RunDriver(scratch, {"hidden", "300", "2000"});
  ASSERT_DRIVEN(drive);
  // Hidden for two seconds: the show stands still (a refresh under way may still begin).
  EXPECT_LE(drive.number("hidden", 1) - drive.number("hidden", 0), 2) << drive;
  EXPECT_EQ(drive.word("hidden", 2), "suspended") << "the sound while hidden";
  // Shown again: on from where it stopped (not 140 refreshes later: the refreshes counted here are
  // those between the tab's showing and the driver's look, more of them on a busy machine), at 70
  // refreshes a second, with its sound.
  EXPECT_LE(drive.number("shown", 0) - drive.number("hidden", 1), 70) << drive;
  EXPECT_NEAR(drive.rate("shown", 0, 1, 2), 70, 12) << drive;
  EXPECT_EQ(drive.word("shown", 3), "running");
}

TEST_F(WebPage, APageThatFallsBehindMissesRefreshesAndNeverCatchesUp) {
  const Drive drive = RunDriver(scratch, {"busy", "300", "500"});
  ASSERT_DRIVEN(drive);
  // Half a second without the show's turn: the clock went on, so the refreshes in it are gone...
  EXPECT_GE(drive.number("busy", 1) - drive.number("busy", 0), 30) << drive;
  EXPECT_GE(drive.number("missed", 0), 28) << drive;
  // ...and afterwards the show plays at its own rate, not faster to make up for them.
  EXPECT_NEAR(drive.rate("busy", 1, 2, 3), 70, 12) << drive;
}

TEST_F(WebPage, GreetsOnItsDayByTheBrowsersDateInTheTextFont) {
  const std::string day = "2026-12-24";
  const Drive drive = RunDriver(scratch, {"greeting", day, "60"});
  ASSERT_DRIVEN(drive);
  const auto shot = drive.fact("shot");
  ASSERT_EQ(shot.size(), 4u) << drive;
  EXPECT_TRUE(ShowsARecordedFrame(drive, shot, {"--date", day}, scratch));
  // That screen is the greeting: the recorder on a quiet day shows no such frame then.
  EXPECT_FALSE(ShowsARecordedFrame(drive, shot, {"--date", kQuietDate}, scratch));
}

TEST_F(WebPage, CoverShowsTheTitlePictureThroughTheBasePalette) {
  const Drive drive = RunDriver(scratch, {"cover"});
  ASSERT_DRIVEN(drive);
  Image title;
  title.width = 320;
  title.height = 200;
  for (std::size_t i = 0; i < kFrameBytes; ++i) {
    const std::uint8_t* rgb = &assets::BasePalette[3 * assets::TitlePicture[i]];
    for (int k = 0; k < 3; ++k) title.rgb.push_back(ScaleDacComponent(rgb[k]));
  }
  const Image image = ReadPng(drive.dir / drive.word("shot", 1));
  EXPECT_LT(Mismatch(image, PictureRect(image.width, image.height), title), kMaxMismatch);
  // Measured, not held to a figure here: a busy test machine loads pages slower (docs/performance.md).
  std::cout << "first picture " << drive.number("first-picture-ms", 0) << " ms after the page's start\n";
  EXPECT_GT(drive.number("first-picture-ms", 0), 0.0);
}

TEST_F(WebPage, FilesFitInOneAndAHalfMegabytes) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(RETRACE_WEB_PAGE)) total += entry.file_size();
  for (const char* file : {"index.html", "page.js", "retrace.js", "retrace.wasm", "sound-worklet.js"}) {
    EXPECT_TRUE(fs::exists(fs::path(RETRACE_WEB_PAGE) / file)) << file;
  }
  std::cout << "page files: " << total << " bytes\n";
  EXPECT_LE(total, 1'500'000u);
}

// --- Every hand ----------------------------------------------------------------------------------

TEST_F(WebPage, AKeyboardAloneStartsTheShowWithEnterAndAgainWithSpace) {
  const Drive drive = RunDriver(scratch, {"keyboard"});
  ASSERT_DRIVEN(drive);
  // The cover is a button with the focus, and "play again" has it once the show has ended.
  EXPECT_EQ(drive.word("focus-on-cover", 0), "cover") << drive;
  EXPECT_EQ(drive.word("focus-when-ended", 0), "again") << drive;
  std::vector<std::string> started;
  for (auto [it, end] = drive.facts.equal_range("started-by"); it != end; ++it) started.push_back(it->second.at(0));
  EXPECT_EQ(started, (std::vector<std::string>{"Enter", "Space"})) << drive;
  EXPECT_TRUE(drive.Complaints().empty()) << drive;
}

TEST_F(WebPage, TouchAloneStartsSkipsAndEndsTheShow) {
  const Drive drive = RunDriver(scratch, {"touch"});
  ASSERT_DRIVEN(drive);
  EXPECT_EQ(drive.word("started-by", 0), "tap");
  // Hidden until a tap on the picture shows them, each with a name.
  EXPECT_EQ(drive.fact("controls-before-tap"), (std::vector<std::string>{"false", "false"})) << drive;
  EXPECT_EQ(drive.fact("controls-after-tap"), (std::vector<std::string>{"true", "true"})) << drive;
  EXPECT_EQ(Sentence(drive.fact("names")), "\"End the show\" \"Skip through the scenes while pressed\"") << drive;
  // Skip held runs through the scenes to the show's end, as F12 held does (in a few seconds, not
  // the 40 the rest of the show lasts).
  EXPECT_EQ(drive.word("skipped", 2), "ended") << drive;
  EXPECT_LT(drive.number("skipped", 1) - drive.number("skipped", 0), 700) << drive;
  // "end" ends the show as ESC does: within the second a scene takes to answer it.
  EXPECT_LT(drive.number("ended", 1) - drive.number("ended", 0), 140) << drive;
  EXPECT_TRUE(drive.Complaints().empty()) << drive;
}

TEST_F(WebPage, AKeyHeldWhenThePageLosesTheFocusIsReleased) {
  const Drive drive = RunDriver(scratch, {"focusloss", "300"});
  ASSERT_DRIVEN(drive);
  // F12 was let go with the focus: back on the page, the show plays on at its own pace instead of
  // skipping to its end.
  EXPECT_EQ(drive.word("after", 2), "playing") << drive;
  EXPECT_NEAR(drive.number("after", 1) - drive.number("after", 0), 280, 70) << drive;
  EXPECT_EQ(drive.word("after", 3), "[]") << drive;
}

TEST_F(WebPage, TheBrowsersOwnKeysKeepTheirActionAndTheRestGoToTheShow) {
  const Drive drive = RunDriver(scratch, {"browserkeys"});
  ASSERT_DRIVEN(drive);
  EXPECT_EQ(drive.fact("keys"),
            (std::vector<std::string>{"F5=browser", "F11=browser", "Ctrl+ControlLeft=show", "Ctrl+KeyR=browser",
                                      "Ctrl+ControlLeft=show", "Ctrl+Equal=browser", "Ctrl+ControlLeft=show",
                                      "Ctrl+Minus=browser", "KeyA=show", "F12=show"}))
      << drive;
}

TEST_F(WebPage, APhoneHeldUprightIsToldToTurnForABiggerPicture) {
  const Drive drive = RunDriver(scratch, {"portrait"});
  ASSERT_DRIVEN(drive);
  std::map<std::string, std::string> hints;
  for (auto [it, end] = drive.facts.equal_range("hint"); it != end; ++it) {
    hints[it->second.at(0)] = Sentence({it->second.begin() + 1, it->second.end()});
  }
  EXPECT_EQ(hints["390x844"], "\"turn the phone for a bigger picture\"") << drive;
  EXPECT_EQ(hints["844x390"], "\"\"") << drive;
}

TEST_F(WebPage, WithoutTheFullscreenApiItsButtonIsHiddenAndNothingThrows) {
  const Drive drive = RunDriver(scratch, {"nofullscreen"});
  ASSERT_DRIVEN(drive);
  EXPECT_EQ(drive.word("button-shown", 0), "false") << drive;
  EXPECT_EQ(drive.word("state", 0), "playing") << drive;
  EXPECT_TRUE(drive.Complaints().empty()) << drive;
}

TEST_F(WebPage, TitledLabelledAnnouncedAndTheFullScreenButtonFadesWhileTheShowPlays) {
  const Drive drive = RunDriver(scratch, {"manners"});
  ASSERT_DRIVEN(drive);
  // A title that says what the page is, not a bare name.
  EXPECT_EQ(Sentence(drive.fact("title")), "\"retrace: a 1990s PC demo, played in the browser\"") << drive;
  EXPECT_EQ(Sentence(drive.fact("canvas-label")), "\"The show's picture\"") << drive;
  EXPECT_NE(Sentence(drive.fact("announced-playing")).find("The show is playing."), std::string::npos) << drive;
  EXPECT_NE(Sentence(drive.fact("announced-ended")).find("The show has ended."), std::string::npos) << drive;
  EXPECT_EQ(drive.number("button-opacity-still", 0), 0) << drive;
  EXPECT_GT(drive.number("button-opacity-moved", 0), 0.2) << drive;
}

// --- Sound in every browser ------------------------------------------------------------------------

TEST_F(WebPage, FirefoxStartsItsSoundEveryTimeItIsGivenTheSecondsItNeeds) {
  SoundServer sound_server(SoundServerDir(scratch));
  ASSERT_TRUE(sound_server.ok());
  // A fresh browser each time: a new context takes Firefox the longest to start.
  for (int i = 0; i < 3; ++i) {
    const Drive drive = RunDriver(scratch, {"sound", "worklet"}, "firefox", sound_server.ClientEnv());
    ASSERT_DRIVEN(drive);
    EXPECT_EQ(drive.word("sound", 0), "worklet") << drive;
    EXPECT_GT(drive.number("level", 0), 0.05) << drive;
  }
}

TEST_F(WebPage, ASoundThatNeverStartsIsWaitedForFiveSecondsAndThenSaidOnThePage) {
  // Firefox without a sound server: its output never starts.
  const Drive drive = RunDriver(scratch, {"silent"}, "firefox", {{"PULSE_SERVER", "unix:/nonexistent"}});
  ASSERT_DRIVEN(drive);
  EXPECT_EQ(drive.word("sound", 0), "none") << drive;
  EXPECT_GE(drive.number("playing-after-ms", 0), 4900) << drive;
  EXPECT_LE(drive.number("playing-after-ms", 0), 9000) << drive;
  EXPECT_NE(drive.fact("waiting-says").size(), 0u) << drive;
  EXPECT_NE(Sentence(drive.fact("says")).find("No sound"), std::string::npos) << drive;
}

// --- Failures that say why -------------------------------------------------------------------------

TEST_P(InEachBrowser, APageThatCannotPlaySaysWhyAndWhatToDo) {
  struct Case {
    std::string what;
    std::string says;  // words of what the page says
  };
  const Case cases[] = {
      {"file", "python3 -m http.server"},
      {"no-wasm", "cannot run WebAssembly"},
      {"missing-wasm", "retrace.wasm) is missing"},
      {"broken-wasm", "retrace.wasm) is damaged"},
      {"missing-loader", "retrace.js) did not load"},
  };
  for (const Case& c : cases) {
    const Drive drive = Run({"failure", c.what});
    ASSERT_DRIVEN(drive);
    EXPECT_EQ(drive.fact("failed"), (std::vector<std::string>{"true", "failed"})) << c.what << "\n" << drive;
    EXPECT_NE(Sentence(drive.fact("says")).find(c.says), std::string::npos) << c.what << "\n" << drive;
    EXPECT_EQ(drive.fact("announced"), drive.fact("says")) << c.what;
  }
}

// What retrace-record says when it refuses these arguments (run where its keys file is "keys", as
// the page's is), without its name.
std::string NativeRefusal(const ScratchDir& scratch, const std::vector<std::string>& arguments,
                          const std::string& keys_file_text) {
  const fs::path dir = scratch / "native-refusal";
  fs::create_directories(dir);
  std::vector<std::string> argv = {RETRACE_RECORD_BINARY, "--log", (dir / "log").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (!keys_file_text.empty()) {
    std::ofstream(dir / "keys") << keys_file_text;
    argv.insert(argv.end(), {"--keys", "keys"});
  }
  testing::ProcessOptions options;
  options.cwd = dir;
  options.errors = dir / "errors";
  const int code = testing::RunForOutput(argv, options, std::chrono::minutes(1)).exit_code;
  std::string said = testing::ReadWholeFile(dir / "errors");
  fs::remove_all(dir);
  if (code == 0) return "";
  const std::string name = "retrace-record: ";
  if (said.rfind(name, 0) == 0) said.erase(0, name.size());
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

TEST_P(WebRecorderInEachBrowser, RefusesWhatTheNativeRecorderRefusesWithItsWords) {
  struct Case {
    std::string query;
    std::vector<std::string> native_arguments;
    std::string native_keys;  // the keys file the native recorder reads
    std::string said;         // where the native recorder has no way to be given it: the page's words
  };
  const Case cases[] = {
      {"date=1999-02-30", {"--date", "1999-02-30"}, "", ""},
      {"date=abc", {"--date", "abc"}, "", ""},
      {"date=", {"--date", ""}, "", ""},
      {"max=-1", {"--max-refreshes", "-1"}, "", ""},
      {"max=1e30", {"--max-refreshes", "1e30"}, "", ""},
      {"keys=abc", {}, "abc\n", ""},
      {"keys=100:1FF", {}, "100 1FF\n", ""},
      {"keys=100:", {}, "100\n", ""},
      {"keys=4294967296:58", {}, "4294967296 58\n", ""},
      {"keys=100:58,200:zz", {}, "100 58\n200 zz\n", ""},
      {"keys=100:58..D8", {}, "", "'keys':1: scan code byte in hex expected, found ''"},
      {"keys=100%2058:1", {}, "", "'keys':1: refresh number expected, found '100 58'"},
  };
  for (const Case& c : cases) {
    const std::string expected = c.said.empty() ? NativeRefusal(scratch, c.native_arguments, c.native_keys) : c.said;
    ASSERT_FALSE(expected.empty()) << c.query << ": the native recorder took it";
    // Short, should it not be refused.
    std::string query = c.query;
    if (query.rfind("date=", 0) != 0) query += std::string("&date=") + kQuietDate;
    if (query.rfind("max=", 0) != 0) query += "&max=50";
    const Drive drive = Run({"record", query});
    ASSERT_DRIVEN(drive);
    EXPECT_EQ(drive.fact("recorded").at(0), "false") << c.query << "\n" << drive;
    EXPECT_EQ(testing::ReadWholeFile(drive.dir / "record.error"), expected) << c.query << "\n" << drive;
  }
}

TEST_F(WebRecorder, ARunWithoutALimitOfItsOwnStopsAtOneHundredThousandRefreshes) {
  // The hidden part plays until it is ended: without max the page's recorder ends it, as the
  // native recorder does with --max-refreshes 100000.
  const ScriptedKeys hidden = testing::HiddenSequenceKeys(1100, 2);
  const Drive drive = RunDriver(scratch, {"record", std::string("date=") + kQuietDate + "&keys=" + KeysQuery(hidden)});
  ASSERT_DRIVEN(drive);
  ASSERT_EQ(drive.word("recorded", 0), "true") << drive;
  const std::string page_log = testing::ReadWholeFile(drive.dir / "record.log");
  const std::string native_log = testing::ReadWholeFile(NativeLog(scratch, "capped", hidden, 100000));
  EXPECT_TRUE(page_log == native_log) << page_log.size() << " and " << native_log.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Browsers, InEachBrowser, ::testing::Values("chromium", "firefox"), BrowserName);
INSTANTIATE_TEST_SUITE_P(Browsers, WebRecorderInEachBrowser, ::testing::Values("chromium", "firefox"), BrowserName);

}  // namespace
}  // namespace retrace::e2e
