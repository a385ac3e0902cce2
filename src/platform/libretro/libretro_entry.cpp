// SPDX-License-Identifier: GPL-2.0-or-later
// The libretro entry points: a frontend (RetroArch, ...) loads the core, calls retro_run once per
// refresh at the core's 70 per second, and takes each refresh's picture and sound.
#include <libretro.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/libretro/core_memory.h"
#include "platform/libretro/core_show.h"
#include "platform/libretro/date_option.h"
#include "platform/libretro/retro_keys.h"
#include "platform/libretro/show_record.h"
#include "platform/libretro/xrgb_frame.h"
#include "platform/screen_image.h"
#include "platform/set_one_codes.h"

#ifndef RETRACE_VERSION
// Joins a libretro frontend's callbacks to one CoreShow, held in file-level globals together with
// the callbacks and the pad's state. The frontend sets the callbacks, then retro_init creates the
// show, retro_load_game starts it and retro_run moves it on by one refresh. Each run passes key
// changes in, plays the refresh, then hands out picture and sound. Loading, resetting and
// restoring a state meet in StartShow, which differs only in the record and pad buttons it is
// given.
#define RETRACE_VERSION "unknown"
#endif

namespace {

using namespace retrace;

// retro_get_memory_data hands out the raw ScreenState, so its layout must match the published
// offsets. A member moved or resized stops the build here.
static_assert(offsetof(ScreenState, mode) == kVideoRamModeAt && offsetof(ScreenState, video) == kVideoRamVideoAt &&
              offsetof(ScreenState, dac) == kVideoRamDacAt && offsetof(ScreenState, text) == kVideoRamTextAt &&
              sizeof(ScreenState) == kVideoRamBytes);
// The mode is read from that same raw memory as a number, so the enum's values are part of the
// layout too.
static_assert(static_cast<int>(VideoMode::Text3) == 0 && static_cast<int>(VideoMode::Mode13h) == 1);

// The pad's buttons that stand for keys, as bits of SavedState::pad_buttons.
struct PadKey {
  unsigned button;
  // A mask, not an index: each entry needs a bit of its own. The bits are written into saved
  // states, so changing one changes what existing states mean.
  std::uint8_t bit;
  std::uint16_t usage;  // the key's USB usage
};
constexpr PadKey kPadKeys[] = {
    {RETRO_DEVICE_ID_JOYPAD_START, 1, 0x29},  // ESC: ends the show
    {RETRO_DEVICE_ID_JOYPAD_R, 2, 0x45},      // F12: skips through the scenes while held
};

// The entry with the null description ends the list for the frontend.
constexpr retro_input_descriptor kInputDescriptors[] = {
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "End the show (ESC)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Skip through the scenes, held (F12)"},
    {0, 0, 0, 0, nullptr},
};

constexpr char kDateDescription[] = "Date";
constexpr char kDateInfo[] =
    "The day the show sees when it starts: some days bring a greeting first. Takes effect when the show starts "
    "again (Restart).";

retro_environment_t g_environment = nullptr;
retro_video_refresh_t g_video = nullptr;
retro_audio_sample_batch_t g_audio_batch = nullptr;
retro_input_poll_t g_input_poll = nullptr;
retro_input_state_t g_input_state = nullptr;
retro_log_printf_t g_log = nullptr;

std::optional<CoreShow> g_show;
XrgbFrame g_frame;
// The picture size last announced to the frontend; ShowFrame compares against it to announce
// changes only.
int g_geometry_width = kScreenWidth;
int g_geometry_height = kScreenHeight;
std::uint8_t g_pad_buttons = 0;
// Keeps the shutdown request to one for each show started.
bool g_shutdown_asked = false;
// Cleared in retro_load_game only, so a frontend that saves states continually gets the warning
// once per load.
bool g_state_full_said = false;
// One refresh of stereo sound, two samples to a frame, all zero.
const std::array<std::int16_t, kAudioFramesPerRefresh * 2> g_silence{};

void Say(retro_log_level level, const std::string& line) {
  if (g_log != nullptr) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    g_log(level, "[retrace] %s\n", line.c_str());
  } else {
    std::fprintf(stderr, "retrace: %s\n", line.c_str());
  }
}

// Without a callback each command counts as refused, so callers need only one failure path.
bool Environment(unsigned command, void* data) { return g_environment != nullptr && g_environment(command, data); }

void DeclareOptions() {
  unsigned version = 0;
  // A frontend that does not know this query refuses it; version 0 then selects the older form
  // below.
  if (!Environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
  if (version >= 1) {
    // Static, so the definitions are built once and their pointers stay valid after this call
    // returns.
    static const auto definitions = [] {
      // The second entry stays zeroed and ends the list, as the zeroed value after the last choice
      // ends the values.
      std::array<retro_core_option_definition, 2> list{};
      list[0].key = kDateOptionKey;
      list[0].desc = kDateDescription;
      list[0].info = kDateInfo;
      std::size_t i = 0;
      for (const DateChoice& choice : DateChoices()) list[0].values[i++] = {choice.value, choice.label};
      list[0].default_value = kDateOptionToday;
      return list;
    }();
    Environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, const_cast<retro_core_option_definition*>(definitions.data()));
    return;
  }
  // Older frontends: "Description; default|other|...", without labels.
  static const std::string values = [] {
    std::string text = std::string(kDateDescription) + "; ";
    for (const DateChoice& choice : DateChoices()) text += std::string(choice.value) + "|";
    // Drops the separator left after the last choice: "Date; today|...|2005-03-15|" loses its
    // final bar. The first value is the default in this form, so "today" must stay first in
    // DateChoices.
    text.pop_back();
    return text;
  }();
  static const retro_variable variables[] = {{kDateOptionKey, values.c_str()}, {nullptr, nullptr}};
  Environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(variables));
}

CalendarDate ChosenDate() {
  retro_variable variable{kDateOptionKey, nullptr};
  // A refusal and a missing value both fall back to today's date.
  if (!Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) || variable.value == nullptr) {
    return DateOfOption(kDateOptionToday);
  }
  return DateOfOption(variable.value);
}

// A show from `record` on; the pad's buttons as the show has seen them.
bool StartShow(const ShowRecord& record, std::uint8_t pad_buttons) {
  if (!g_show) return false;
  // This is what the next PollPad compares with. Given 0, a button still held when a fresh show
  // starts counts as a new press and reaches that show.
  g_pad_buttons = pad_buttons;
  if (!g_show->Start(record)) {
    Say(RETRO_LOG_ERROR, g_show->failure());
    return false;
  }
  // A state saved after the end restores the ended show; the frontend was told of that end then.
  g_shutdown_asked = g_show->ended();
  return true;
}

// Turns the pad's held buttons into key presses and releases by comparing them with the previous
// poll. The caller must have checked that g_show exists.
void PollPad() {
  if (g_input_poll == nullptr || g_input_state == nullptr) return;
  g_input_poll();
  std::uint8_t held = 0;
  std::vector<std::uint8_t> bytes;
  for (const PadKey& key : kPadKeys) {
    const bool down = g_input_state(0, RETRO_DEVICE_JOYPAD, 0, key.button) != 0;
    if (down) held |= key.bit;
    // Only a change makes bytes. With Start (bit 1) newly down, g_pad_buttons is 0 and a press is
    // appended; while it stays down nothing is; once it is up, a release is appended.
    if (down != ((g_pad_buttons & key.bit) != 0)) AppendSetOneBytes(key.usage, down, bytes);
  }
  g_pad_buttons = held;
  // The changes of one poll go to the show together, in the order of kPadKeys.
  if (!bytes.empty()) g_show->Type(bytes);
}

// The frontend calls this itself, outside PollPad, and may do so when no show exists.
void RETRO_CALLCONV KeyboardEvent(bool down, unsigned keycode, std::uint32_t character, std::uint16_t modifiers) {
  (void)character;
  (void)modifiers;
  if (!g_show) return;
  std::vector<std::uint8_t> bytes;
  AppendSetOneBytes(UsbUsageOfRetroKey(keycode), down, bytes);
  if (!bytes.empty()) g_show->Type(bytes);
}

void ShowFrame() {
  g_frame.Draw(g_show->screen());
  // A switch between the 320x200 and 720x400 screens is announced before the first picture of the
  // new size is sent. The maximum size stays as retro_get_system_av_info gave it.
  if (g_frame.width() != g_geometry_width || g_frame.height() != g_geometry_height) {
    // Both screens fill a 4:3 display, as on the CRT.
    retro_game_geometry geometry{static_cast<unsigned>(g_frame.width()), static_cast<unsigned>(g_frame.height()),
                                 kTextPixelWidth, kTextPixelHeight, 4.0f / 3.0f};
    Environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
    g_geometry_width = g_frame.width();
    g_geometry_height = g_frame.height();
  }
  if (g_video != nullptr) {
    g_video(g_frame.pixels(), static_cast<unsigned>(g_frame.width()), static_cast<unsigned>(g_frame.height()),
            g_frame.pitch());
  }
}

void PlaySound(const std::int16_t* sound) {
  if (g_audio_batch == nullptr) return;
  std::size_t done = 0;
  // The frontend may take fewer frames than offered, so the rest is offered again. After 100
  // frames taken, the next call starts at sample 200, since a frame is a left and a right sample.
  while (done < kAudioFramesPerRefresh) {
    const std::size_t taken = g_audio_batch(sound + 2 * done, kAudioFramesPerRefresh - done);
    // A frontend that takes nothing would keep this loop running forever; the rest of the refresh
    // is dropped instead.
    if (taken == 0) break;
    done += taken;
  }
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t callback) {
  // Stored first, because the Environment calls below go through it.
  g_environment = callback;
  bool no_game = true;
  Environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
  retro_log_callback log{};
  g_log = Environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
  DeclareOptions();
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { g_video = callback; }
// Sound goes out in batches only, so the single-sample callback is not kept.
RETRO_API void retro_set_audio_sample(retro_audio_sample_t callback) { (void)callback; }
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { g_audio_batch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { g_input_poll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { g_input_state = callback; }

RETRO_API void retro_init(void) {
  // A second call keeps the existing show.
  if (!g_show) g_show.emplace();
}

RETRO_API void retro_deinit(void) { g_show.reset(); }

RETRO_API void retro_get_system_info(retro_system_info* info) {
  *info = {};
  info->library_name = "retrace";
  info->library_version = RETRACE_VERSION;
  info->valid_extensions = nullptr;
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  *info = {};
  // Starts at the same size as g_geometry_width and g_geometry_height, with the larger text screen
  // as the maximum.
  info->geometry = {kScreenWidth, kScreenHeight, kTextPixelWidth, kTextPixelHeight, 4.0f / 3.0f};
  info->timing.fps = static_cast<double>(kRefreshesPerSecond);
  info->timing.sample_rate = kAudioRate;
}

RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device) {
  (void)port;
  (void)device;
}

RETRO_API bool retro_load_game(const retro_game_info* game) {
  (void)game;  // the show carries everything it plays
  if (!g_show) return false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  // The frames are drawn as 32-bit pixels only, so a refusal ends the load.
  if (!Environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    Say(RETRO_LOG_ERROR, "the frontend does not take XRGB8888 pictures");
    return false;
  }
  retro_keyboard_callback keyboard{KeyboardEvent};
  // The result is not checked: without keyboard events the pad still gives its two keys.
  Environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
  Environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(kInputDescriptors));
  g_geometry_width = kScreenWidth;
  g_geometry_height = kScreenHeight;
  g_state_full_said = false;
  ShowRecord fresh;
  // The option is read at each start, so a changed date shows up on the next load or reset, not in
  // the running show.
  fresh.date = ChosenDate();
  return StartShow(fresh, 0);
}

RETRO_API bool retro_load_game_special(unsigned type, const retro_game_info* info, std::size_t count) {
  (void)type;
  (void)info;
  (void)count;
  return false;
}

RETRO_API void retro_unload_game(void) {
  // Stops the show but keeps the object, which retro_init made and retro_deinit destroys.
  if (g_show) g_show->Stop();
}

RETRO_API void retro_reset(void) {
  if (!g_show || !g_show->started()) return;
  ShowRecord fresh;
  fresh.date = ChosenDate();
  StartShow(fresh, 0);
}

RETRO_API void retro_run(void) {
  if (!g_show || !g_show->started()) return;
  PollPad();
  // Taken before Play, so the refresh in which the show ends still sounds; silence begins with the
  // next one.
  const bool ended_before = g_show->ended();
  g_show->Play();
  ShowFrame();
  // After its end the show's last screen stays, in silence.
  PlaySound(ended_before ? g_silence.data() : g_show->sound());
  // True only in the refresh that brings the end, so a failure is logged once.
  if (!ended_before && g_show->ended()) {
    if (!g_show->failure().empty()) Say(RETRO_LOG_ERROR, g_show->failure());
    if (!g_shutdown_asked) {
      g_shutdown_asked = true;
      Environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
  }
}

RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

// A constant size, whatever has been typed so far.
RETRO_API std::size_t retro_serialize_size(void) { return kStateBytes; }

RETRO_API bool retro_serialize(void* data, std::size_t size) {
  if (!g_show || !g_show->started()) return false;
  if (WriteState({g_show->record(), g_pad_buttons}, static_cast<std::uint8_t*>(data), size)) return true;
  if (!g_state_full_said) {
    Say(RETRO_LOG_WARN, "too many keys typed in this show for a saved state; Restart begins a fresh one");
    g_state_full_said = true;
  }
  return false;
}

RETRO_API bool retro_unserialize(const void* data, std::size_t size) {
  if (!g_show || !g_show->started()) return false;
  // The state is parsed completely before StartShow, so bytes that are refused leave the running
  // show as it was.
  const auto state = ReadState(static_cast<const std::uint8_t*>(data), size);
  if (!state) {
    Say(RETRO_LOG_WARN, "not a saved state of this core");
    return false;
  }
  return StartShow(state->show, state->pad_buttons);
}

RETRO_API void retro_cheat_reset(void) {}

RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code) {
  (void)index;
  (void)enabled;
  (void)code;
}

RETRO_API void* retro_get_memory_data(unsigned id) {
  if (id != RETRO_MEMORY_VIDEO_RAM || !g_show) return nullptr;
  // A pointer to the show's own screen, not a copy. The cast is there because the API returns a
  // non-const pointer.
  return const_cast<ScreenState*>(&g_show->screen());
}

RETRO_API std::size_t retro_get_memory_size(unsigned id) {
  // Gives 0 in the same cases in which retro_get_memory_data gives null.
  return id == RETRO_MEMORY_VIDEO_RAM && g_show ? kVideoRamBytes : 0;
}

}  // extern "C"
