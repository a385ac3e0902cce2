// SPDX-License-Identifier: GPL-2.0-or-later
// How long each scene of the show is: the frames it presents when no key is pressed, counted from
// the scenes' own timelines. The one table of them, for every test that needs a scene's length and
// for the check that the golden logs of the shows played without keys keep them
// (scripts/regenerate-golden runs it on the logs it records before it keeps them).
#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace retrace::testing {

struct SceneFrames {
  std::string_view scene;
  int frames;
};

// In the order the show plays them.
inline constexpr std::array<SceneFrames, 9> kShowSceneFrames = {{
    {"DotWipeScene", 32},         // 12 + 20 scroll steps
    {"TitleWaveScene", 351},      // 50 rising, 1, 300 rippling
    {"TumblingBarScene", 281},    // the fade ends with frame 281
    {"FlowerTextScene", 293},     // 1 + 160 + 1 + 130 + 1
    {"FigureZoomScene", 720},     // frames 0..719
    {"TwistedColumnScene", 446},  // 1 before the loop, 410 in it, 35 in the closing fade
    {"HeartDissolveScene", 38},   // 1 before the loop, 37 in it
    {"HillLandscapeScene", 416},  // 415 in the loop and the closing one
    {"ClosingBannerScene", 375},
}};

// The frames `scene` presents in the show without keys. Not a scene of the show: an exception, and
// in a constant expression no program at all.
constexpr int FramesOf(std::string_view scene) {
  for (const SceneFrames& entry : kShowSceneFrames) {
    if (entry.scene == scene) return entry.frames;
  }
  throw std::invalid_argument("not a scene of the show");
}

// What is wrong with the scenes of the recorder's refresh log at `log`, a show played without keys:
// one line naming the log and every scene that runs out of order or presents other than its frames,
// or "" when every scene of the show presents its frames, in order.
std::string SceneFramesFailure(const std::filesystem::path& log);

}  // namespace retrace::testing
