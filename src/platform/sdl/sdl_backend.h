// The window backend: the emulated PC's screen in a desktop window, refreshes paced by the clock at
// 70 per second, key events turned into set-1 scan codes.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace retrace {

class SdlBackend final : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window; on failure returns false with a one-line reason in `error`.
  bool Open(std::string& error);

  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override;
  void Finish(const Pc& pc) override;
  CalendarDate Today() override;
  // The desktop's sound when an audio device could be opened, none otherwise.
  AudioRoute audio_route() const override { return audio_device_ != 0 ? AudioRoute::System : AudioRoute::None; }
  // The device plays what `source` renders, from SDL's audio thread; with none it is paused. Once
  // this returns, the previous source is not being called and will not be again.
  void SetAudioSource(AudioSource* source) override;

  // Set from a signal handler: the next refresh raises QuitRequested.
  static void RequestQuit();

  // Refreshes the clock skipped because the main flow fell behind.
  std::uint64_t missed_refreshes() const { return missed_; }

 private:
  void OpenAudio();
  static void SDLCALL FillAudio(void* backend, Uint8* stream, int bytes);
  void PollEvents(std::vector<std::uint8_t>& keys);
  void Show(const Pc& pc);
  void ToggleFullscreen();
  SDL_Rect PictureRect() const;
  bool EnsureScaledTarget(int width, int height, int source_width, int source_height);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // 320x200, the mode 13h screen
  SDL_Texture* text_ = nullptr;     // 720x400, the text screen
  SDL_Texture* scaled_ = nullptr;   // the picture enlarged by a whole number, nearest neighbour
  int scaled_width_ = 0;
  int scaled_height_ = 0;
  timespec start_{};
  std::uint64_t missed_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> text_pixels_;
  bool quit_ = false;
  SDL_AudioDeviceID audio_device_ = 0;
  AudioSource* audio_source_ = nullptr;  // read on SDL's audio thread, under the device's lock
};

}  // namespace retrace
