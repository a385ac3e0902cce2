// SPDX-License-Identifier: GPL-2.0-or-later
// The window backend: the emulated PC's screen in a desktop window, refreshes paced by the clock at
// 70 per second, key events turned into set-1 scan codes.
//
// Two threads meet here. The show runs on a thread of its own and calls the Backend operations: it
// sleeps until each refresh is due, hands the screen of the refresh that ended to the window and
// takes the keys typed meanwhile. The thread that opened the window (the main thread, as SDL wants)
// runs RunWindow: it collects events and draws the newest screen it was handed. A slow or
// vsync-bound present therefore never delays the show's clock; the window simply shows fewer of the
// show's refreshes. Only the window's thread touches SDL's video and event state; the show's thread
// wakes it through a WakeEvent that it waits on together with the display's events.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pacing_clock.h"
#include "platform/pc.h"
#include "platform/picture_scaler.h"
#include "platform/wake_event.h"

namespace retrace {

// Told, on the show's thread, about every refresh the window backend begins (tests and benchmarks).
class RefreshObserver {
 public:
  virtual ~RefreshObserver() = default;
  // Refresh `begun` has begun at `nanos` after the show's clock started; `pc` still shows the refresh
  // that ended, `ended`. Refreshes between the two were missed. `keys` holds the set-1 bytes about to
  // reach the keyboard handler.
  virtual void RefreshBegun(std::uint32_t ended, std::uint32_t begun, std::int64_t nanos, const Pc& pc,
                            const std::vector<std::uint8_t>& keys) = 0;
  // Called once at exit with the screen as it is left.
  virtual void ShowFinished(const Pc& pc) { (void)pc; }
  // Called on the window's thread after each present, at `nanos` on the same clock.
  virtual void Presented(std::int64_t nanos) { (void)nanos; }
};

class SdlBackend final : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Main thread. Opens the window; on failure returns false, and failure() says why in one line.
  bool Open();
  const std::string& failure() const { return failure_; }
  // Main thread. Shows the show's refreshes and collects input until ShowEnded() is called.
  void RunWindow();
  // Any thread: the display server went away during the show, which is to end.
  bool DisplayLost() const;

  // Show thread.
  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override;
  void Finish(const Pc& pc) override;
  CalendarDate Today() override;
  // The desktop's sound when an audio device could be opened, none otherwise.
  AudioRoute audio_route() const override { return audio_device_ != 0 ? AudioRoute::DeviceThread : AudioRoute::None; }
  // The device plays what `source` renders, from SDL's audio thread; with none it is paused. Once
  // this returns, the previous source is not being called and will not be again.
  void SetAudioSource(AudioSource* source) override;
  // The show's thread is done (its sound device is closed here); RunWindow returns.
  void ShowEnded();

  // Set before the show starts.
  void SetObserver(RefreshObserver* observer) { observer_ = observer; }

  // Any thread: the next refresh raises QuitRequested. A window still waiting to be mapped stops
  // waiting (it may then never be seen, but the show can end).
  static void RequestQuit();

  // Refreshes the clock went through while the show's flow was still busy with an earlier one.
  std::uint64_t missed_refreshes() const { return missed_refreshes_.load(); }

 private:
  // Window thread.
  void WaitForWork();
  void HandleQueuedEvents();
  void HandleEvent(const SDL_Event& event);
  void TakeNewest();
  // The window lost the keyboard: every key still held is released, as the keyboard would send it.
  void ReleaseHeldKeys();
  // Draws `screen`; `before` is what the window shows now (only the rows that differ are redrawn),
  // or null to draw it all. False if nothing was drawn.
  bool Draw(const ScreenState& screen, const ScreenState* before);
  bool ChooseRenderer();
  void ToggleFullscreen();
  std::int64_t Now() const;

  void OpenAudio();
  static void SDLCALL FillAudio(void* backend, Uint8* stream, int bytes);

  // Show thread.
  void SleepUntil(std::int64_t due);
  void Publish(const Pc& pc);
  void Wake();

  std::string failure_;
  SDL_Window* window_ = nullptr;
  // Null where the scaler draws straight into the window's own surface (no OpenGL, no renderer).
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the renderer's: the scaled picture
  PackRgb pack_ = PackArgb;         // the pixel format drawn into
  std::vector<std::uint32_t> picture_pixels_;  // the renderer's: what the texture holds
  std::optional<PictureScaler> scaler_;
  SDL_Surface* drawn_surface_ = nullptr;  // what the last picture went into, and its size
  int drawn_width_ = 0;
  int drawn_height_ = 0;
  WakeEvent wake_;       // the show's thread has something for the window's
  int display_fd_ = -1;  // the X connection, when the window is on an X server
  bool redraw_ = true;   // the whole window is to be drawn again
  bool fresh_ = false;   // taken_ holds a screen that differs from shown_
  bool toggle_pending_ = false;  // Alt+Enter pressed an odd number of times in this turn's events
  std::bitset<SDL_NUM_SCANCODES> held_keys_;  // pressed, as the show was told, and not yet released
  std::vector<std::uint8_t> text_pixels_;
  // Screens change hands by pointer, never copied: the show's thread fills publishing_ and swaps it
  // with newest_; the window's thread swaps newest_ into taken_, and taken_ with shown_ to draw it.
  std::unique_ptr<ScreenState> shown_;    // window thread: what the window shows
  std::unique_ptr<ScreenState> taken_;    // window thread
  std::unique_ptr<ScreenState> publishing_;  // show thread

  PacingClock clock_;
  RefreshObserver* observer_ = nullptr;
  SDL_AudioDeviceID audio_device_ = 0;   // opened before the show starts, closed as it ends
  bool audio_opened_ = false;            // SDL's audio subsystem is started for it
  AudioSource* audio_source_ = nullptr;  // read on SDL's audio thread, under the device's lock
  std::atomic<std::uint64_t> missed_refreshes_{0};

  // Shared by the two threads.
  std::mutex mutex_;
  std::unique_ptr<ScreenState> newest_;  // guarded by mutex_
  std::uint64_t newest_serial_ = 0;    // guarded by mutex_
  std::vector<std::uint8_t> typed_;    // guarded by mutex_: set-1 bytes not yet handed to the show
  std::uint64_t shown_serial_ = 0;     // window thread only
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> window_closed_{false};
  std::atomic<bool> show_ended_{false};
};

}  // namespace retrace
