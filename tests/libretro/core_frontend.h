// SPDX-License-Identifier: GPL-2.0-or-later
// A small libretro frontend for the tests: it loads the core as RetroArch does (the system's
// library loader, core_library.h, and the retro_ entry points by name), drives it one retro_run at
// a time and keeps what each gave: the picture, the sound, the screen the core shows as video
// memory, and what the core asked of the frontend.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace retrace::testing {

// The core's entry points.
struct CoreApi {
  void (*set_environment)(retro_environment_t);
  void (*set_video_refresh)(retro_video_refresh_t);
  void (*set_audio_sample)(retro_audio_sample_t);
  void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*set_input_poll)(retro_input_poll_t);
  void (*set_input_state)(retro_input_state_t);
  void (*init)();
  void (*deinit)();
  unsigned (*api_version)();
  void (*get_system_info)(retro_system_info*);
  void (*get_system_av_info)(retro_system_av_info*);
  bool (*load_game)(const retro_game_info*);
  void (*unload_game)();
  void (*reset)();
  void (*run)();
  std::size_t (*serialize_size)();
  bool (*serialize)(void*, std::size_t);
  bool (*unserialize)(const void*, std::size_t);
  void* (*get_memory_data)(unsigned);
  std::size_t (*get_memory_size)(unsigned);
};

// The core's one option as it declared it.
struct DeclaredOption {
  std::string key;
  std::string description;
  std::string default_value;
  std::vector<std::pair<std::string, std::string>> values;  // value, label (empty: none given)
  std::string legacy;                                       // the SET_VARIABLES text, when it was declared that way
};

// One frontend at a time (the core's callbacks carry no context). The core is loaded on first use
// and stays loaded until UnloadCore.
class CoreFrontend {
 public:
  // `options_version` is what the frontend answers GET_CORE_OPTIONS_VERSION with.
  explicit CoreFrontend(unsigned options_version = 2);
  ~CoreFrontend();
  CoreFrontend(const CoreFrontend&) = delete;
  CoreFrontend& operator=(const CoreFrontend&) = delete;

  const CoreApi& api() const;
  // Lets go of the core, as a frontend does that is done with it, between two frontends; the next
  // one loads it again.
  static void UnloadCore();

  void SetOption(const std::string& key, const std::string& value) { options_[key] = value; }
  // Whether each picture is copied for pixels() (a benchmark leaves it, to time the core alone).
  void KeepPictures(bool keep) { keep_pictures_ = keep; }
  // retro_load_game without a game.
  bool LoadGame();
  // One retro_run.
  void Run();
  // A key as the frontend reports it (a RETROK_ value), and a RetroPad button of port 0.
  void Key(bool down, unsigned retro_key);
  void SetButton(unsigned id, bool down);
  std::vector<std::uint8_t> Serialize();
  bool Unserialize(const std::vector<std::uint8_t>& state);

  // What the last retro_run gave. The picture as XRGB8888 words, and as 8-bit RGB bytes.
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  std::vector<std::uint8_t> PixelsAsRgb() const;
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  int video_calls() const { return video_calls_; }
  // The screen in the core's video memory: "text" or "13h", as the recorder's log names modes,
  // and the log's CRC-32 of it.
  std::string ScreenMode() const;
  std::uint32_t ScreenCrc() const;
  // Every sample so far, interleaved stereo; and the stereo frames the last retro_run gave.
  const std::vector<std::int16_t>& sound() const { return sound_; }
  std::size_t last_sound_frames() const { return last_sound_frames_; }
  void ClearSound() { sound_.clear(); }

  // What the core asked of the frontend.
  int shutdowns() const { return shutdowns_; }
  bool no_game_supported() const { return no_game_; }
  bool keyboard_callback_set() const { return keyboard_ != nullptr; }
  const retro_game_geometry& geometry() const { return geometry_; }
  int geometry_changes() const { return geometry_changes_; }
  const std::vector<DeclaredOption>& declared_options() const { return declared_; }
  const std::vector<std::string>& log() const { return log_; }

 private:
  static bool Environment(unsigned command, void* data);
  static void Video(const void* data, unsigned width, unsigned height, std::size_t pitch);
  static std::size_t AudioBatch(const std::int16_t* data, std::size_t frames);
  static void InputPoll();
  static std::int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id);
  static void Log(retro_log_level level, const char* format, ...);

  unsigned options_version_;
  std::map<std::string, std::string> options_;
  std::vector<DeclaredOption> declared_;
  std::vector<std::string> log_;
  retro_keyboard_event_t keyboard_ = nullptr;
  std::uint32_t buttons_ = 0;
  bool no_game_ = false;
  bool loaded_ = false;
  int shutdowns_ = 0;
  retro_game_geometry geometry_{};
  int geometry_changes_ = 0;
  bool keep_pictures_ = true;
  std::vector<std::uint32_t> pixels_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  int video_calls_ = 0;
  std::vector<std::int16_t> sound_;
  std::size_t last_sound_frames_ = 0;
};

}  // namespace retrace::testing
