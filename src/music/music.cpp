// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/music.h"

#include <mikmod.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "music/module_file.h"
#include "platform/pc.h"

namespace retrace {

MusicState Music;

namespace {

// libmikmod mixes in software and runs the player from inside its mixer: each time it has mixed one
// tick's worth of sound (44,100 * 125 / (BPM * 50) frames, so 2 x BPM / 5 ticks per second of
// sound) it calls the registered player routine, and it takes the next tick's length from the
// tempo the player has just set. So a routine registered in place of the library's own player is
// the timer slot of a hardware-timed player: registering it allocates the slot, `g_slot_running`
// starts and stops it, and restoring the library's routine releases it.
MikMod_player_t g_library_tick = nullptr;
std::atomic<bool> g_slot_running{false};

// --- Our output driver: it mixes when asked --------------------------------------------------------
//
// Every output pulls the sound: the recorder one refresh (630 frames) at a time on the main flow,
// the page between the show's turns, the window from SDL's audio thread. The driver never calls out to the output, so nothing waits for
// the output while holding the library's lock: the output's lock is always taken first. (libmikmod's
// own SDL driver pauses SDL under the library's lock while SDL's thread waits for that lock inside
// its callback, which can hang the stop.)

BOOL DriverPresent() { return ThePc().audio_route() != AudioRoute::None; }

int DriverInit() {
  md_mode |= DMODE_SOFT_MUSIC;
  return VC_Init();
}

void DriverExit() { VC_Exit(); }

int DriverReset() {
  VC_Exit();
  return DriverInit();
}

// The sound is made in Render, when the output wants it; there is nothing to push.
void DriverUpdate() {}

MDRIVER g_driver = {
    nullptr,                         // next
    "retrace",                       // Name
    "retrace mixing on demand",      // Version
    0,                               // HardVoiceLimit
    255,                             // SoftVoiceLimit
    "retrace",                       // Alias
    nullptr,                         // CmdLineHelp
    nullptr,                         // CommandLine
    DriverPresent,                   // IsPresent
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    DriverInit,
    DriverExit,
    DriverReset,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    DriverUpdate,
    nullptr,  // Pause
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};

// The stop fades the sound out instead of cutting it mid-note: the last 5 ms (220 frame steps) are
// mixed at once and ramped linearly down to an exact 0, and from then on the output plays that
// fade and then silence, without the library. So the module can be freed as soon as the fade is
// mixed, whether the output drains it later on the main flow (the recorder, with the refresh in
// progress) or on its own thread (the window, within its next device buffer).
constexpr std::size_t kFadeSteps = kAudioRate / 200;
constexpr std::size_t kFadeFrames = kFadeSteps + 1;
// How long the stop waits for a window's device to take the fade: one device buffer normally,
// never more than this however the device stalls.
constexpr auto kFadeWaitLimit = std::chrono::milliseconds(250);

class MixedSound final : public AudioSource {
 public:
  // 16-bit stereo frames, mixed under the library's lock as any driver mixes; once the stop has
  // mixed the fade, the fade and then silence. The output's lock (if it has one) is taken before
  // ours, and ours before the library's.
  void Render(std::int16_t* interleaved_stereo, std::size_t frames) override {
    const std::lock_guard lock(mutex_);
    if (!fading_) {
      MikMod_Lock();
      VC_WriteBytes(reinterpret_cast<SBYTE*>(interleaved_stereo), static_cast<ULONG>(frames * 4));
      MikMod_Unlock();
      return;
    }
    const std::size_t from_fade = std::min(frames, kFadeFrames - fade_played_);
    std::copy_n(fade_.begin() + static_cast<std::ptrdiff_t>(fade_played_ * 2), from_fade * 2, interleaved_stereo);
    std::fill(interleaved_stereo + from_fade * 2, interleaved_stereo + frames * 2, std::int16_t{0});
    fade_played_ += from_fade;
    if (fade_played_ == kFadeFrames) played_.notify_all();
  }

  void Resume() {
    const std::lock_guard lock(mutex_);
    fading_ = false;
  }

  // Mixes the fade where the sound has got to and stops the ticks in the same lock of the library:
  // the fade is the last sound mixed, its ticks the last that run on the module.
  void MixFadeAndStopTicks() {
    const std::lock_guard lock(mutex_);
    MikMod_Lock();
    VC_WriteBytes(reinterpret_cast<SBYTE*>(fade_.data()), static_cast<ULONG>(kFadeFrames * 4));
    g_slot_running.store(false);
    MikMod_Unlock();
    for (std::size_t frame = 0; frame < kFadeFrames; ++frame) {
      const auto left = static_cast<std::int32_t>(kFadeSteps - frame);
      for (std::size_t side = 0; side < 2; ++side) {
        std::int16_t& sample = fade_[frame * 2 + side];
        sample = static_cast<std::int16_t>(sample * left / static_cast<std::int32_t>(kFadeSteps));
      }
    }
    fade_played_ = 0;
    fading_ = true;
  }

  // Waits, for at most `limit`, until an output on another thread has taken the whole fade.
  void WaitForFade(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    played_.wait_for(lock, limit, [this] { return fade_played_ == kFadeFrames; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable played_;
  bool fading_ = false;
  std::array<std::int16_t, kFadeFrames * 2> fade_{};
  std::size_t fade_played_ = 0;
};

MixedSound g_sound;

void ReleaseTimer() {
  if (g_library_tick != nullptr) MikMod_RegisterPlayer(g_library_tick);
  g_library_tick = nullptr;
}

}  // namespace

void ResetMusicState() {
  if (Music.LoadedModule != nullptr) {
    Music.MusicOffFlag = 0;
    StopMusic();
  }
  Music = MusicState{};
}

void StartMusic() {
  if (Music.MusicOffFlag != 0) return;

  // The only driver: device 0 takes it when the machine has an output (a sound device in a window,
  // an audio track in the recorder); with none the driver initialisation fails and the show runs
  // silently.
  MikMod_RegisterDriver(&g_driver);
  MikMod_RegisterLoader(&load_uni);

  g_slot_running.store(false);
  g_library_tick = MikMod_RegisterPlayer(MusicTick);

  md_device = 0;
  md_mixfreq = kAudioRate;
  md_mode = DMODE_16BITS | DMODE_STEREO;
  // (libmikmod 3 has no output buffer setting: each driver sizes its own.)

  if (MikMod_Init("") != 0) {
    ReleaseTimer();
    Music.MusicOffFlag = kMusicOff;
    if (ThePc().audio_route() != AudioRoute::None) {
      Music.Failure = std::string("the music library could not start: ") + MikMod_strerror(MikMod_errno);
    }
    return;
  }
  // The load also initialises the player: position 0, the module's own speed and tempo, and as
  // many voices as the module has channels. It reads the file through the descriptor the file was
  // written with, never by its name, which others could point elsewhere.
  std::FILE* const file = OpenTempFileForLoading();
  Music.LoadedModule = file != nullptr ? Player_LoadFP(file, 64, 0) : nullptr;
  if (file != nullptr) std::fclose(file);
  if (Music.LoadedModule == nullptr) {
    if (file != nullptr) {
      Music.Failure = std::string("the music library could not load the module: ") + MikMod_strerror(MikMod_errno);
    } else if (!ModuleFile.File.failure().empty()) {
      Music.Failure = ModuleFile.File.failure();
    } else {
      Music.Failure = "the module file could not be read";
    }
    MikMod_Exit();
    ReleaseTimer();
    Music.MusicOffFlag = kMusicOff;
    return;
  }
  // Looping: after the last song position play goes on at position 0.
  Music.LoadedModule->wrap = 1;
  MikMod_SetNumVoices(Music.LoadedModule->numchn, -1);
  Player_Start(Music.LoadedModule);
  // The first tick comes as soon as mixing begins and sets the tick length from the module's own
  // tempo (125 BPM) before any sound is mixed.
  g_slot_running.store(true);
  g_sound.Resume();
  ThePc().SetAudioSource(&g_sound);
}

void MusicTick() {
  if (!g_slot_running.load(std::memory_order_acquire)) return;
  // One tick of the module. It leaves the module's current tempo where the mixer reads the next
  // tick's length, and the voices' new settings where the mixer reads them as it mixes.
  g_library_tick();
}

void StopMusic() {
  if (Music.MusicOffFlag != 0 || Music.LoadedModule == nullptr) return;
  // After the fade nothing mixes or ticks the module again.
  g_sound.MixFadeAndStopTicks();
  // A window's device takes the fade on its own thread: let it, then pause it. Sound pulled on the
  // show's own thread (the recorder, the page, the libretro core) takes it at the next pull, after
  // this returns, so its source stays in place.
  if (ThePc().audio_route() == AudioRoute::DeviceThread) {
    g_sound.WaitForFade(kFadeWaitLimit);
    ThePc().SetAudioSource(nullptr);
  }
  Player_Stop();
  Player_Free(Music.LoadedModule);
  Music.LoadedModule = nullptr;
  MikMod_Exit();
  ReleaseTimer();
}

}  // namespace retrace
