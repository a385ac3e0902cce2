// SPDX-License-Identifier: GPL-2.0-or-later
// The frontend may unload, deinitialise or reset the core at any moment: before the first frame,
// in the middle of the show, after its end. Each ends the show through its own way out and leaves
// no thread behind, and what comes after plays as a fresh show.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "libretro/core_runs.h"
#include "platform/libretro/show_record.h"

namespace retrace::testing {
namespace {

std::size_t ThreadCount() {
  std::size_t count = 0;
#if defined(_WIN32)
  // The system's list of every thread, each with its process.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("no list of the threads");
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
    if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
#else
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
#endif
  return count;
}

// The threads before a test starts the core's. A runtime that starts a thread of its own with the
// first thread made (ThreadSanitizer's does) has done so by then.
std::size_t ThreadsBefore() {
  std::thread([] {}).join();
  return ThreadCount();
}

void ExpectFreshShowPlays(CoreFrontend& frontend, std::uint32_t refreshes, const std::string& what) {
  const GoldenRun plain = GoldenRunNamed("plain");
  CoreRun played;
  PlayRefreshes(frontend, 0, refreshes, {}, played);
  ExpectGoldenRefreshes(GoldenRows(plain), played, 0, refreshes, what);
}

TEST(CoreLifecycle, UnloadOrDeinitBeforeTheFirstFrameEndsTheShow) {
  const std::size_t threads = ThreadsBefore();
  for (const bool unload : {true, false}) {
    {
      CoreFrontend frontend;
      ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
      EXPECT_EQ(ThreadCount(), threads + 1) << "the show's thread";
      if (unload) {
        frontend.api().unload_game();
        EXPECT_EQ(ThreadCount(), threads) << "unloaded";
      }
      // (Without the unload the frontend only deinitialises.)
    }
    EXPECT_EQ(ThreadCount(), threads);
  }
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
  ExpectFreshShowPlays(frontend, 200, "a show after the unloads");
}

TEST(CoreLifecycle, ResetInTheShowStartsAFreshOne) {
  const GoldenRun plain = GoldenRunNamed("plain");
  const auto golden = GoldenRows(plain);
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, plain.date_text));
  CoreRun before;
  PlayRefreshes(frontend, 0, 900, {}, before);
  frontend.api().reset();
  frontend.ClearSound();
  CoreRun played;
  PlayRefreshes(frontend, 0, static_cast<std::uint32_t>(golden.size()) + 10, {}, played);
  ExpectGoldenRefreshes(golden, played, 0, golden.size(), "after the reset");
  EXPECT_EQ(frontend.shutdowns(), 1);
  EXPECT_EQ(frontend.sound().size(), golden.size() * 630 * 2);
}

TEST(CoreLifecycle, AfterTheEndTheLastScreenStaysInSilenceUntilAReset) {
  const GoldenRun plain = GoldenRunNamed("plain");
  const auto golden = GoldenRows(plain);
  const std::size_t threads = ThreadsBefore();
  CoreRun played;
  {
    CoreFrontend frontend;
    ASSERT_TRUE(LoadShow(frontend, plain.date_text));
    PlayRefreshes(frontend, 0, static_cast<std::uint32_t>(golden.size()) + 10, {}, played);
    ASSERT_EQ(played.crcs.size(), golden.size());
    ASSERT_EQ(frontend.shutdowns(), 1);
    EXPECT_EQ(ThreadCount(), threads) << "the ended show's thread is joined";
    const auto last_picture = frontend.pixels();
    const std::uint32_t last_crc = frontend.ScreenCrc();
    // A frontend that goes on running the core (one that does not shut down) gets the last screen.
    for (int i = 0; i < 5; ++i) {
      frontend.ClearSound();
      frontend.Run();
      EXPECT_EQ(frontend.pixels(), last_picture);
      EXPECT_EQ(frontend.ScreenCrc(), last_crc);
      EXPECT_EQ(frontend.last_sound_frames(), 630u);
      EXPECT_EQ(frontend.sound(), std::vector<std::int16_t>(630 * 2, 0));
    }
    EXPECT_EQ(frontend.shutdowns(), 1) << "asked once";
    frontend.api().reset();
    ExpectFreshShowPlays(frontend, 300, "after the end and a reset");
    frontend.api().unload_game();
    EXPECT_EQ(ThreadCount(), threads);
  }
  // Unloading after the end, with nothing running, is as quiet.
  CoreFrontend again;
  ASSERT_TRUE(LoadShow(again, plain.date_text));
  PlayRefreshes(again, 0, static_cast<std::uint32_t>(golden.size()) + 1, {}, played);
  EXPECT_EQ(again.shutdowns(), 1);
  again.api().unload_game();
  EXPECT_EQ(ThreadCount(), threads);
}

TEST(CoreLifecycle, UnloadInTheShowEndsIt) {
  const std::size_t threads = ThreadsBefore();
  const GoldenRun hidden = GoldenRunNamed("hidden");
  {
    CoreFrontend frontend;
    ASSERT_TRUE(LoadShow(frontend, hidden.date_text));
    CoreRun played;
    // Into the hidden part.
    PlayRefreshes(frontend, 0, 2200, GoldenKeys(hidden), played);
    ExpectGoldenRefreshes(GoldenRows(hidden), played, 0, 2200, "the hidden script");
    frontend.api().unload_game();
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(frontend.shutdowns(), 0);
  }
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
  ExpectFreshShowPlays(frontend, 200, "a show after the unload");
}

// A frontend lets go of a core it is done with and may load it again (RetroArch does, starting
// another core or the same one again). Loaded again, the core plays a fresh show as the first time;
// nothing of the first load is left running. On Windows the DLL is really gone in between: the
// music library is inside it, so nothing needs it to stay. The shared object stays (-z nodelete),
// since the system's music library may outlive it in the process.
TEST(CoreLifecycle, UnloadedAndLoadedAgainTheCorePlaysTheSameFreshShow) {
  const GoldenRun plain = GoldenRunNamed("plain");
  const std::size_t threads = ThreadsBefore();
  std::vector<std::int16_t> first_sound;
  {
    CoreFrontend frontend;
    ASSERT_TRUE(LoadShow(frontend, plain.date_text));
    ExpectFreshShowPlays(frontend, 400, "the first load");
    first_sound = frontend.sound();
  }
  CoreFrontend::UnloadCore();
  EXPECT_EQ(ThreadCount(), threads);
#if defined(_WIN32)
  EXPECT_EQ(GetModuleHandleW(L"retrace_libretro.dll"), nullptr) << "unloaded";
#else
  void* still = dlopen(RETRACE_LIBRETRO_CORE, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr) << "stays loaded";
  if (still != nullptr) dlclose(still);
#endif
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, plain.date_text));
  ExpectFreshShowPlays(frontend, 400, "loaded again");
  ASSERT_FALSE(first_sound.empty());
  EXPECT_TRUE(frontend.sound() == first_sound) << "the same music from its start";
}

// A frontend may call the keyboard callback from a thread of its own, while the show plays: every
// byte reaches the show, in the order typed.
TEST(CoreLifecycle, KeysTypedOnAnotherThreadWhileTheShowPlaysReachIt) {
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
  frontend.Run();  // keys reach the show from the next refresh on
  // The presses in bursts, each while the show plays a refresh of its own (sleeping would not spread
  // them: a sleep shorter than a millisecond is no sleep on Windows).
  constexpr int kBursts = 20;
  constexpr int kPressesPerBurst = 100;
  std::atomic<int> refreshes{1};
  std::atomic<bool> typed{false};
  std::thread typist([&] {
    for (int burst = 0; burst < kBursts; ++burst) {
      const int seen = refreshes.load();
      // Shift alone: it neither quits nor skips.
      for (int i = 0; i < kPressesPerBurst; ++i) {
        frontend.Key(true, RETROK_LSHIFT);
        frontend.Key(false, RETROK_LSHIFT);
      }
      refreshes.wait(seen);
    }
    typed.store(true);
  });
  while (!typed.load() && refreshes.load() < 3000) {
    frontend.Run();
    refreshes.fetch_add(1);
    refreshes.notify_all();
  }
  typist.join();
  frontend.Run();
  const auto state = ReadState(frontend.Serialize().data(), kStateBytes);
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->show.keys.size(), 2u * kBursts * kPressesPerBurst);
  for (std::size_t i = 0; i < state->show.keys.size(); ++i) {
    ASSERT_EQ(state->show.keys[i].code, i % 2 == 0 ? 0x2A : 0xAA) << i;
  }
  frontend.Key(true, RETROK_ESCAPE);
  CoreRun played;
  PlayRefreshes(frontend, static_cast<std::uint32_t>(refreshes.load()) + 1, 4000, {}, played);
  EXPECT_EQ(frontend.shutdowns(), 1) << "ESC, typed last, ended the show";
}

#if !defined(_WIN32)
// Where no place takes the module's file (here: no descriptor left when the show starts), the show
// pauses twenty refreshes and plays on in silence, as in the other backends. (Windows has no limit
// on a process's handles to take away; tests/windows/run says so.)
TEST(CoreLifecycle, WithNowhereForTheModuleFileTheShowPlaysSilently) {
  const auto golden = GoldenRows(GoldenRunNamed("plain"));
  CoreFrontend frontend;
  ASSERT_TRUE(LoadShow(frontend, "1999-06-01"));
  // A few refreshes first, so that the sanitizers' runtime (when there is one) has checked these
  // calls once: it needs descriptors of its own to do that.
  for (int i = 0; i < 5; ++i) frontend.Run();
  frontend.api().reset();
  frontend.ClearSound();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The lowest free descriptor as the limit: every one below it is taken.
  const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit none = limit;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  frontend.Run();  // the start-up: the module is to be written out
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  CoreRun played;
  PlayRefreshes(frontend, 1, static_cast<std::uint32_t>(golden.size()) + 100, {}, played);
  EXPECT_EQ(frontend.shutdowns(), 1);
  EXPECT_EQ(played.crcs.size() + 1, golden.size() + 20) << "the show, twenty refreshes later";
  EXPECT_EQ(frontend.sound().size(), (golden.size() + 20) * 630 * 2) << "1/70 s a refresh all the same";
  EXPECT_TRUE(std::all_of(frontend.sound().begin(), frontend.sound().end(), [](std::int16_t s) { return s == 0; }));
}
#endif

}  // namespace
}  // namespace retrace::testing
