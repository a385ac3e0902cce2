// SPDX-License-Identifier: GPL-2.0-or-later
// What one picture costs the scaler: the 13h picture and the text screen into the window's box at
// the default size (960x720) and full screen on a 1920x1080 desktop (1440x1080), whole or with a
// few changed rows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "platform/picture_scaler.h"
#include "platform/screen_image.h"

namespace {

retrace::ScreenState TitleScreen() {
  retrace::ScreenState screen;
  screen.mode = retrace::VideoMode::Mode13h;
  std::memcpy(screen.video.data(), retrace::assets::TitlePicture, retrace::kFrameBytes);
  std::memcpy(screen.dac.data(), retrace::assets::BasePalette, retrace::kDacBytes);
  return screen;
}

retrace::ScreenState TextScreen() {
  retrace::ScreenState screen;
  screen.mode = retrace::VideoMode::Text3;
  for (std::size_t cell = 0; cell < retrace::kTextBytes / 2; ++cell) {
    screen.text[2 * cell] = static_cast<std::uint8_t>(0x21 + cell % 94);
    screen.text[2 * cell + 1] = static_cast<std::uint8_t>(0x07 + cell % 9);
  }
  return screen;
}

// state.range(0): the box's width (4:3); state.range(1): the source rows redrawn (0: all of them,
// the text screen drawn from its characters too).
void ScaleScreen(benchmark::State& state, const retrace::ScreenState& screen) {
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  const int rows = static_cast<int>(state.range(1));
  retrace::PictureScaler scaler(screen.mode, width, height);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> text_pixels;
  const auto colours = retrace::ScreenColours(screen, retrace::PackArgb);
  const std::uint8_t* indices = retrace::ScreenIndices(screen, text_pixels);
  const int pitch = retrace::ScreenPixelWidth(screen.mode);
  scaler.Scale(indices, pitch, colours, out.data(), width * 4);
  int first = 0;
  for (auto _ : state) {
    if (rows == 0) {
      const std::uint8_t* fresh = retrace::ScreenIndices(screen, text_pixels);
      scaler.Scale(fresh, pitch, colours, out.data(), width * 4);
    } else {
      // A band moving down the picture, as a scroller's or a typed line's.
      scaler.ScaleRows(indices, pitch, colours, out.data(), width * 4, first, first + rows);
      first = (first + 7) % (scaler.source_height() - rows);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_ScaleMode13(benchmark::State& state) { ScaleScreen(state, TitleScreen()); }
BENCHMARK(BM_ScaleMode13)->Args({960, 0})->Args({1440, 0})->Args({960, 8})->Args({1440, 8})->Unit(benchmark::kMicrosecond);

void BM_ScaleTextScreen(benchmark::State& state) { ScaleScreen(state, TextScreen()); }
BENCHMARK(BM_ScaleTextScreen)->Args({960, 0})->Args({1440, 0})->Args({960, 16})->Unit(benchmark::kMicrosecond);

}  // namespace
