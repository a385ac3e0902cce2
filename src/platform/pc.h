// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: what the show's logic may use of the VGA, the keyboard port, the clock and the
// calendar. Everything above this layer is portable; everything below it is a backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace retrace {

enum class VideoMode : std::uint8_t { Text3, Mode13h };

struct CalendarDate {
  int year = 1999;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Mode 13h: 320x200 pixels, one palette index a byte, 320 bytes a row, row 0 at the top. Video
// memory, the show's frame buffer and every full-screen picture have this one layout and size.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kFrameBytes = kScreenWidth * kScreenHeight;
// 256 entries of red, green and blue: the DAC, and every palette the show builds for it.
inline constexpr int kDacEntries = 256;
inline constexpr std::size_t kDacBytes = 3 * kDacEntries;
// The DAC takes six bits a component.
inline constexpr int kDacMaxLevel = 63;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr std::size_t kTextBytes = kTextColumns * kTextRows * 2;  // character, attribute

using KeyboardHandlerFn = void (*)(std::uint8_t scan_code);

// Who pulls the music's samples, which decides how a stop hands over its fade:
// - None: nobody; the show runs silently.
// - DeviceThread: a sound device's own thread, while the show runs on (the window). The stop waits
//   for that thread to take the fade before it removes the source.
// - ShowThread: the show's own thread, between two of its refreshes (the recorder and the libretro
//   core each refresh, the page whenever the browser asks while the show waits for its retrace).
//   Nothing can take the fade while the stop runs, so the source stays in place and the next pull
//   plays the fade and then silence.
enum class AudioRoute : std::uint8_t { None, DeviceThread, ShowThread };

// The music's samples: 16-bit stereo, interleaved, at this rate (the mixer's, whatever the route).
inline constexpr std::uint32_t kAudioRate = 44100;

// Something that produces sound on demand, as much as the one who pulls asks for.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Render(std::int16_t* interleaved_stereo, std::size_t frames) = 0;
};

// Raised from a retrace wait when the user ended the program from outside (window closed, an ending
// signal: SIGHUP, SIGINT, SIGQUIT or SIGTERM) or a recording reached its length. The sequence catches it and runs its shutdown steps.
struct QuitRequested {};

class Pc;

class Backend {
 public:
  virtual ~Backend() = default;
  // Refresh `next` is due. Returns the number of the refresh that has begun: `next`, or a later one
  // when the main flow fell behind the clock. When this is called, `pc` still shows the state of the
  // refresh that is ending. Scan code bytes to deliver are appended to `keys`.
  virtual std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) = 0;
  // The program is about to exit; `pc` shows the state at exit (of the refresh in progress).
  virtual void Finish(const Pc& pc) = 0;
  virtual CalendarDate Today() = 0;
  virtual AudioRoute audio_route() const = 0;
  // Called once a source is registered or removed (the recorder renders from it every refresh).
  virtual void SetAudioSource(AudioSource* source) { (void)source; }
};

class Pc {
 public:
  // Powers the machine on with `backend`: text mode, cleared screen, refresh 0 outside its retrace.
  void Attach(Backend* backend);
  void Detach();

  // Both modes clear the screen; 13h also loads the VGA's default DAC.
  void SetMode(VideoMode mode);
  VideoMode mode() const { return mode_; }

  const std::uint8_t* video() const { return video_.data(); }
  // Any direct write to video memory takes longer than a retrace lasts, so it ends the retrace.
  std::uint8_t* VideoMemoryForWrite();
  // The copy of a presented frame: ends the retrace and marks the refresh as presented.
  std::uint8_t* VideoMemoryForPresent();

  // Writes `entries` DAC entries from `first` (3 bytes each, 0..63; higher bits are ignored as on the
  // VGA). More than one entry cannot be written inside a retrace, so that ends it.
  void WriteDac(std::uint8_t first, const std::uint8_t* rgb, std::size_t entries);
  const std::array<std::uint8_t, kDacBytes>& dac() const { return dac_; }

  // Returns at once while a retrace lasts, otherwise waits for the next one (the next refresh).
  void WaitRetraceStart();
  // Waits until the retrace is over.
  void WaitRetraceEnd();

  // Text screen: prints up to (not including) '$' at the cursor, honouring CR and LF.
  void PrintDollarText(const char* text);
  const std::array<std::uint8_t, kTextBytes>& text() const { return text_; }

  CalendarDate Today();

  void InstallKeyboardHandler(KeyboardHandlerFn handler) { handler_ = handler; }
  void RemoveKeyboardHandler() { handler_ = nullptr; }
  // Whether key bytes now reach a handler of the show's (without one they go to the system).
  bool KeyboardHandlerInstalled() const { return handler_ != nullptr; }

  // The routine now running, for the recorder's log ("startup", "DotWipeScene", ..., "shutdown").
  void SetSceneName(const char* name) { scene_name_ = name; }
  const char* scene_name() const { return scene_name_; }
  // The routine that was running when the current refresh began.
  const char* scene_at_refresh_begin() const { return scene_at_refresh_begin_; }

  std::uint32_t refresh() const { return refresh_; }
  // Whether a presented frame was copied during the current refresh's retrace.
  bool presented() const { return presented_; }

  AudioRoute audio_route() const;
  void SetAudioSource(AudioSource* source);

  // The program is exiting: the backend records the refresh in progress.
  void Finish();

 private:
  void BeginNextRefresh();

  Backend* backend_ = nullptr;
  VideoMode mode_ = VideoMode::Text3;
  std::array<std::uint8_t, kFrameBytes> video_{};
  std::array<std::uint8_t, kDacBytes> dac_{};
  std::array<std::uint8_t, kTextBytes> text_{};
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  std::uint32_t refresh_ = 0;
  bool in_retrace_ = false;
  bool presented_ = false;
  KeyboardHandlerFn handler_ = nullptr;
  const char* scene_name_ = "startup";
  const char* scene_at_refresh_begin_ = "startup";
  std::vector<std::uint8_t> keys_;
};

Pc& ThePc();

// A copy of what the PC's screen shows at one moment: what a refresh showed the viewer.
struct ScreenState {
  VideoMode mode = VideoMode::Text3;
  std::array<std::uint8_t, kFrameBytes> video{};
  std::array<std::uint8_t, kDacBytes> dac{};
  std::array<std::uint8_t, kTextBytes> text{};

  void CopyFrom(const Pc& pc);
  // Whether the two look the same: the text screen in text mode, video memory and DAC in 13h.
  bool SameAs(const ScreenState& other) const;
};

// Whether a picture that shows `shown` must be drawn again to show `screen`: not when the two look
// the same (most refreshes repeat the one before: pauses, held pictures). `shown` is nullptr for a
// picture that shows no screen yet, or none that can be trusted (drawn at another size). Every
// picture drawn from screens (the window, the page, the video) decides by this.
bool ScreenNeedsDrawing(const ScreenState* shown, const ScreenState& screen);

// zlib's CRC-32 of what the screen shows: video memory then DAC, or the text screen in text mode.
// The recorder's log and the window's probe log both name refreshes by it.
std::uint32_t ScreenCrc(const Pc& pc);

// The mode as the logs name it: "text" or "13h".
const char* LogModeName(VideoMode mode);

// Spaces in grey on black, as a text mode set leaves the screen.
void BlankTextScreen(std::array<std::uint8_t, kTextBytes>& text);

// Today on the host's calendar, in its local time zone.
CalendarDate LocalCalendarDate();

// The VGA's default 256-colour DAC contents after a mode 13h set (6-bit values).
const std::array<std::uint8_t, kDacBytes>& DefaultDac();

}  // namespace retrace
