// SPDX-License-Identifier: GPL-2.0-or-later
#include "libretro/core_frontend.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "libretro/core_library.h"
#include "platform/libretro/core_memory.h"

namespace retrace::testing {

namespace {

// Gives tests a libretro frontend driven call by call. The core is loaded on the first call to
// api(), its entry points are kept in globals that outlive each frontend, and the constructor
// registers static callbacks and starts the core. Those callbacks carry no context, so they find
// their object through g_frontend, which must be set before the core can call back and is cleared
// only after deinit. During Run the core reports pictures and sound through the callbacks, which
// store them in members for tests to read afterwards. Screen mode and CRC are read straight from
// the core's exposed memory instead.
CoreFrontend* g_frontend = nullptr;
// The loaded core and its entry points, from the first frontend until UnloadCore.
void* g_core = nullptr;
CoreApi g_api{};

template <typename Function>
void Resolve(void* core, const char* name, Function& function) {
  // The lookup returns a generic function pointer; the type of the CoreApi field passed in decides
  // the signature it is cast to, so that field must match the core's real one.
  function = reinterpret_cast<Function>(FindCoreEntry(core, name));
  if (function == nullptr) throw std::runtime_error(std::string("the core has no ") + name);
}

CoreApi EntryPoints(void* core) {
  CoreApi api{};
  Resolve(core, "retro_set_environment", api.set_environment);
  Resolve(core, "retro_set_video_refresh", api.set_video_refresh);
  Resolve(core, "retro_set_audio_sample", api.set_audio_sample);
  Resolve(core, "retro_set_audio_sample_batch", api.set_audio_sample_batch);
  Resolve(core, "retro_set_input_poll", api.set_input_poll);
  Resolve(core, "retro_set_input_state", api.set_input_state);
  Resolve(core, "retro_init", api.init);
  Resolve(core, "retro_deinit", api.deinit);
  Resolve(core, "retro_api_version", api.api_version);
  Resolve(core, "retro_get_system_info", api.get_system_info);
  Resolve(core, "retro_get_system_av_info", api.get_system_av_info);
  Resolve(core, "retro_load_game", api.load_game);
  Resolve(core, "retro_unload_game", api.unload_game);
  Resolve(core, "retro_reset", api.reset);
  Resolve(core, "retro_run", api.run);
  Resolve(core, "retro_serialize_size", api.serialize_size);
  Resolve(core, "retro_serialize", api.serialize);
  Resolve(core, "retro_unserialize", api.unserialize);
  Resolve(core, "retro_get_memory_data", api.get_memory_data);
  Resolve(core, "retro_get_memory_size", api.get_memory_size);
  return api;
}

// The core may leave descriptions, defaults and labels null, and a std::string must not be built
// from a null pointer, so null becomes an empty string.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

CoreFrontend::CoreFrontend(unsigned options_version) : options_version_(options_version) {
  if (g_frontend != nullptr) throw std::logic_error("one frontend at a time");
  g_frontend = this;
  const CoreApi& core = api();
  // In the order frontends use: the environment first, then the rest, then init.
  core.set_environment(Environment);
  core.set_video_refresh(Video);
  core.set_audio_sample([](std::int16_t, std::int16_t) {});
  core.set_audio_sample_batch(AudioBatch);
  core.set_input_poll(InputPoll);
  core.set_input_state(InputState);
  core.init();
}

// The game is unloaded before deinit, and only if loading succeeded. g_frontend is cleared last
// because the core may still log or call the environment while it shuts down. The library itself
// stays loaded for the next frontend.
CoreFrontend::~CoreFrontend() {
  if (loaded_) api().unload_game();
  api().deinit();
  g_frontend = nullptr;
}

const CoreApi& CoreFrontend::api() const {
  if (g_core == nullptr) {
    void* core = LoadCoreLibrary(RETRACE_LIBRETRO_CORE);
    try {
      g_api = EntryPoints(core);
    } catch (...) {
      UnloadCoreLibrary(core);
      throw;
    }
    // Set only once every entry point has resolved, so after a failed load g_core is still null
    // and the next call tries again.
    g_core = core;
  }
  return g_api;
}

void CoreFrontend::UnloadCore() {
  if (g_frontend != nullptr) throw std::logic_error("the core is unloaded with no frontend playing it");
  if (g_core == nullptr) return;
  UnloadCoreLibrary(g_core);
  g_core = nullptr;
  // The old pointers lead into a library that has been let go, so they are cleared along with the
  // handle.
  g_api = {};
}

bool CoreFrontend::LoadGame() {
  loaded_ = api().load_game(nullptr);
  return loaded_;
}

void CoreFrontend::Run() {
  // AudioBatch adds to this count, since a core may deliver one run's sound in several batches;
  // zeroing it first makes it cover this run alone.
  last_sound_frames_ = 0;
  api().run();
}

void CoreFrontend::Key(bool down, unsigned retro_key) {
  // Until the core has registered a keyboard callback, keys are dropped. Character and modifiers
  // are passed as 0, so the core has only the key code to go by.
  if (keyboard_ != nullptr) keyboard_(down, retro_key, 0, 0);
}

void CoreFrontend::SetButton(unsigned id, bool down) {
  if (down) {
    // One bit per button, so id must be below 32. Pressing id 3, for example, sets 0x8, and the
    // core sees it when it next asks InputState.
    buttons_ |= 1u << id;
  } else {
    buttons_ &= ~(1u << id);
  }
}

std::vector<std::uint8_t> CoreFrontend::Serialize() {
  std::vector<std::uint8_t> state(api().serialize_size());
  // A refused save gives an empty vector, which callers can tell from a real state.
  if (!api().serialize(state.data(), state.size())) state.clear();
  return state;
}

bool CoreFrontend::Unserialize(const std::vector<std::uint8_t>& state) {
  return api().unserialize(state.data(), state.size());
}

std::vector<std::uint8_t> CoreFrontend::PixelsAsRgb() const {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (const std::uint32_t pixel : pixels_) {
    // Each cast keeps the low 8 bits, so the unused top byte falls away: 0x00112233 becomes 0x11,
    // 0x22, 0x33.
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return rgb;
}

std::string CoreFrontend::ScreenMode() const {
  const auto* ram = static_cast<const std::uint8_t*>(api().get_memory_data(RETRO_MEMORY_VIDEO_RAM));
  return ram[kVideoRamModeAt] == 0 ? "text" : "13h";
}

std::uint32_t CoreFrontend::ScreenCrc() const {
  const auto* ram = static_cast<const std::uint8_t*>(api().get_memory_data(RETRO_MEMORY_VIDEO_RAM));
  // With a null buffer zlib returns the starting value for a new checksum.
  uLong crc = crc32(0L, Z_NULL, 0);
  if (ram[kVideoRamModeAt] == 0) return static_cast<std::uint32_t>(crc32(crc, ram + kVideoRamTextAt, kTextBytes));
  // Video memory and the DAC lie one after the other, as the log takes them.
  return static_cast<std::uint32_t>(crc32(crc, ram + kVideoRamVideoAt, kFrameBytes + kDacBytes));
}

bool CoreFrontend::Environment(unsigned command, void* data) {
  CoreFrontend& self = *g_frontend;
  switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
      self.no_game_ = *static_cast<const bool*>(data);
      return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = Log;
      return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
      *static_cast<unsigned*>(data) = self.options_version_;
      return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS: {
      self.declared_.clear();
      // The array carries no length; an entry with a null key ends it, as a null value ends each
      // option's list of values.
      for (const auto* option = static_cast<const retro_core_option_definition*>(data); option->key != nullptr;
           ++option) {
        DeclaredOption declared{option->key, Text(option->desc), Text(option->default_value), {}, {}};
        for (const retro_core_option_value* value = option->values; value->value != nullptr; ++value) {
          declared.values.emplace_back(value->value, Text(value->label));
        }
        self.declared_.push_back(declared);
      }
      return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES:
      self.declared_.clear();
      for (const auto* variable = static_cast<const retro_variable*>(data); variable->key != nullptr; ++variable) {
        self.declared_.push_back({variable->key, {}, {}, {}, Text(variable->value)});
      }
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* variable = static_cast<retro_variable*>(data);
      const auto it = self.options_.find(variable->key);
      // An option the test has not set is reported as unavailable, and the core's struct is left
      // untouched.
      if (it == self.options_.end()) return false;
      // The core gets a pointer into options_, not a copy, so it holds only until that option is
      // set again or the frontend is destroyed.
      variable->value = it->second.c_str();
      return true;
    }
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      // Other formats are refused because Video copies four bytes for each pixel.
      return *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
      self.keyboard_ = static_cast<const retro_keyboard_callback*>(data)->callback;
      return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      return true;
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
      self.geometry_ = *static_cast<const retro_game_geometry*>(data);
      ++self.geometry_changes_;
      return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
      ++self.shutdowns_;
      return true;
    default:
      return false;
  }
}

void CoreFrontend::Video(const void* data, unsigned width, unsigned height, std::size_t pitch) {
  CoreFrontend& self = *g_frontend;
  ++self.video_calls_;
  // The call is counted before this check, so video_calls_ includes repeated and unkept pictures,
  // while pixels_ keeps the last one copied.
  if (data == nullptr || !self.keep_pictures_) return;  // (nullptr: the same picture again)
  self.width_ = width;
  self.height_ = height;
  self.pixels_.resize(static_cast<std::size_t>(width) * height);
  for (unsigned y = 0; y < height; ++y) {
    // Pitch is in bytes and may exceed the row's own size, so rows are copied one by one and the
    // padding dropped. At width 320 each row takes 1280 bytes.
    std::memcpy(self.pixels_.data() + static_cast<std::size_t>(y) * width,
                static_cast<const std::uint8_t*>(data) + y * pitch, width * sizeof(std::uint32_t));
  }
}

std::size_t CoreFrontend::AudioBatch(const std::int16_t* data, std::size_t frames) {
  CoreFrontend& self = *g_frontend;
  // A frame is a left and a right sample, so 630 frames append 1260 values.
  self.sound_.insert(self.sound_.end(), data, data + frames * 2);
  self.last_sound_frames_ += frames;
  return frames;
}

void CoreFrontend::InputPoll() {}

std::int16_t CoreFrontend::InputState(unsigned port, unsigned device, unsigned index, unsigned id) {
  // The id check also keeps the shift below within the 32 bits of buttons_.
  if (port != 0 || device != RETRO_DEVICE_JOYPAD || index != 0 || id >= 32) return 0;
  return (g_frontend->buttons_ >> id) & 1 ? 1 : 0;
}

void CoreFrontend::Log(retro_log_level level, const char* format, ...) {
  (void)level;
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  // Output is cut to fit the buffer, so a stored line has at most 511 characters.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  g_frontend->log_.push_back(line);
}

}  // namespace retrace::testing
