#include "platform/picture_scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/screen_image.h"

namespace retrace {

namespace {

constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

constexpr int kModeWidth = 320;
constexpr int kModeHeight = 200;

// How many times the text screen's own whole-number steps it takes (see the header).
constexpr int kTextStepFactor = 2;

constexpr std::uint32_t kWeightBits = 7;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

int WholeStep(int source, int box) { return std::max(1, CeilDiv(box, std::max(source, 1))); }

// The taps of one axis (see the header for the arithmetic).
std::vector<PictureScaler::Tap> AxisTaps(int source, int box, int step) {
  std::vector<PictureScaler::Tap> taps(static_cast<std::size_t>(std::max(box, 0)));
  if (box <= 0 || source <= 0) return taps;
  const std::int64_t enlarged = static_cast<std::int64_t>(source) * step;
  const std::int64_t fp_step = (enlarged << 16) / box;
  const std::int64_t start = (fp_step + 1) / 2 - 0x8000;
  for (int i = 0; i < box; ++i) {
    const std::int64_t p = start + i * fp_step;
    std::int64_t e = 0;
    std::uint32_t w = 0;
    if (p >= 0) {
      e = p >> 16;
      w = static_cast<std::uint32_t>(p >> 9) & (kWeightOne - 1);
      if (e > enlarged - 2) {
        e = enlarged - 1;
        w = 0;
      }
    }
    PictureScaler::Tap tap;
    tap.a = static_cast<std::int32_t>(e / step);
    const auto next = static_cast<std::int32_t>(std::min<std::int64_t>((e + 1) / step, source - 1));
    if (w != 0 && next != tap.a) {
      tap.b = next;
      tap.wa = kWeightOne - w;
      tap.wb = w;
    } else {
      tap.b = tap.a;
    }
    taps[static_cast<std::size_t>(i)] = tap;
  }
  return taps;
}

std::uint32_t* RowAt(std::uint32_t* destination, std::ptrdiff_t pitch, int row) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(destination) + pitch * row);
}

}  // namespace

PictureBox FitPictureBox(int width, int height) {
  PictureBox box{0, 0, width, height};
  if (width * kAspectHeight > height * kAspectWidth) {
    box.width = height * kAspectWidth / kAspectHeight;
    box.x = (width - box.width) / 2;
  } else {
    box.height = width * kAspectHeight / kAspectWidth;
    box.y = (height - box.height) / 2;
  }
  return box;
}

std::uint32_t PackArgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xFF000000u | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

std::uint32_t PackRgbaBytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xFF000000u | (std::uint32_t{blue} << 16) | (std::uint32_t{green} << 8) | red;
}

std::array<std::uint32_t, 256> ScreenColours(const ScreenState& screen, PackRgb pack) {
  std::array<std::uint32_t, 256> colours{};
  if (screen.mode == VideoMode::Mode13h) {
    for (std::size_t i = 0; i < 256; ++i) {
      colours[i] = pack(ScaleDacComponent(screen.dac[3 * i]), ScaleDacComponent(screen.dac[3 * i + 1]),
                        ScaleDacComponent(screen.dac[3 * i + 2]));
    }
  } else {
    const auto& text = TextColours();
    for (std::size_t i = 0; i < 16; ++i) colours[i] = pack(text[3 * i], text[3 * i + 1], text[3 * i + 2]);
  }
  return colours;
}

int ScreenPixelWidth(VideoMode mode) { return mode == VideoMode::Mode13h ? kModeWidth : kTextPixelWidth; }
int ScreenPixelHeight(VideoMode mode) { return mode == VideoMode::Mode13h ? kModeHeight : kTextPixelHeight; }

const std::uint8_t* ScreenIndices(const ScreenState& screen, std::vector<std::uint8_t>& text_pixels) {
  if (screen.mode == VideoMode::Mode13h) return screen.video.data();
  text_pixels.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextScreen(screen.text, text_pixels.data());
  return text_pixels.data();
}

PictureScaler::PictureScaler(VideoMode mode, int box_width, int box_height)
    : PictureScaler(ScreenPixelWidth(mode), ScreenPixelHeight(mode), box_width, box_height,
                    WholeStep(ScreenPixelWidth(mode), box_width) * (mode == VideoMode::Text3 ? kTextStepFactor : 1),
                    WholeStep(ScreenPixelHeight(mode), box_height) * (mode == VideoMode::Text3 ? kTextStepFactor : 1)) {}

PictureScaler::PictureScaler(int source_width, int source_height, int box_width, int box_height)
    : PictureScaler(source_width, source_height, box_width, box_height, WholeStep(source_width, box_width),
                    WholeStep(source_height, box_height)) {}

PictureScaler::PictureScaler(int source_width, int source_height, int box_width, int box_height, int step_x,
                             int step_y)
    : source_width_(source_width),
      source_height_(source_height),
      box_width_(std::max(box_width, 0)),
      box_height_(std::max(box_height, 0)),
      step_x_(std::max(step_x, 1)),
      step_y_(std::max(step_y, 1)),
      column_taps_(AxisTaps(source_width, box_width, step_x_)),
      row_taps_(AxisTaps(source_height, box_height, step_y_)),
      columns_single_(std::all_of(column_taps_.begin(), column_taps_.end(), [](const Tap& t) { return t.wb == 0; })) {
  const auto width = static_cast<std::size_t>(box_width_);
  for (int slot = 0; slot < 2; ++slot) {
    if (columns_single_) {
      pixel_rows_[slot].resize(width);
    } else {
      wide_rows_[slot].resize(width * 4);
    }
  }
}

RowSpan PictureScaler::OutputRows(int first_row, int end_row) const {
  first_row = std::max(first_row, 0);
  end_row = std::min(end_row, source_height_);
  if (end_row <= first_row) return {};
  // Taps run down the source as the output rows do, so the rows reached are one run.
  RowSpan span{box_height_, box_height_};
  for (int y = 0; y < box_height_; ++y) {
    const Tap& tap = row_taps_[static_cast<std::size_t>(y)];
    if (tap.b >= first_row && tap.a < end_row) {
      span.first = y;
      break;
    }
  }
  span.end = span.first;
  while (span.end < box_height_) {
    const Tap& tap = row_taps_[static_cast<std::size_t>(span.end)];
    if (tap.a >= end_row) break;
    ++span.end;
  }
  return span.empty() ? RowSpan{} : span;
}

void PictureScaler::Scale(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                          const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                          std::ptrdiff_t destination_pitch) {
  DrawRows(source, source_pitch, colours, destination, destination_pitch, {0, box_height_});
}

RowSpan PictureScaler::ScaleRows(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                                 const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                                 std::ptrdiff_t destination_pitch, int first_row, int end_row) {
  const RowSpan rows = OutputRows(first_row, end_row);
  DrawRows(source, source_pitch, colours, destination, destination_pitch, rows);
  return rows;
}

int PictureScaler::CachedRow(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                             const std::array<std::uint32_t, 256>& colours, int row, int keep) {
  if (cached_row_[0] == row) return 0;
  if (cached_row_[1] == row) return 1;
  const int slot = cached_row_[0] == keep ? 1 : 0;
  cached_row_[slot] = row;
  const std::uint8_t* in = source + source_pitch * row;
  const std::size_t width = column_taps_.size();
  const Tap* taps = column_taps_.data();
  if (columns_single_) {
    std::uint32_t* out = pixel_rows_[slot].data();
    for (std::size_t x = 0; x < width; ++x) out[x] = colours[in[taps[x].a]];
  } else {
    std::uint16_t* out = wide_rows_[slot].data();
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t ca = colours[in[taps[x].a]];
      const std::uint32_t cb = colours[in[taps[x].b]];
      const std::uint32_t wa = taps[x].wa, wb = taps[x].wb;
      for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t shift = 8 * static_cast<std::uint32_t>(k);
        out[4 * x + k] = static_cast<std::uint16_t>(((ca >> shift) & 0xFF) * wa + ((cb >> shift) & 0xFF) * wb);
      }
    }
  }
  return slot;
}

void PictureScaler::DrawRows(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                             const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                             std::ptrdiff_t destination_pitch, RowSpan rows) {
  // The source may have changed since the last call: nothing cached is kept.
  cached_row_[0] = cached_row_[1] = -1;
  const std::size_t width = static_cast<std::size_t>(box_width_);
  const std::size_t bytes = width * 4;
  int previous_single = -1;  // the source row the output row above came from alone, if it did
  for (int y = rows.first; y < rows.end; ++y) {
    const Tap& tap = row_taps_[static_cast<std::size_t>(y)];
    std::uint32_t* out = RowAt(destination, destination_pitch, y);
    if (tap.wb == 0) {
      if (previous_single == tap.a) {
        std::memcpy(out, RowAt(destination, destination_pitch, y - 1), bytes);
        continue;
      }
      previous_single = tap.a;
      const int slot = CachedRow(source, source_pitch, colours, tap.a, -1);
      if (columns_single_) {
        std::memcpy(out, pixel_rows_[slot].data(), bytes);
      } else {
        const std::uint16_t* wide = wide_rows_[slot].data();
        auto* out_bytes = reinterpret_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < 4 * width; ++i) out_bytes[i] = static_cast<std::uint8_t>(wide[i] >> kWeightBits);
      }
      continue;
    }
    previous_single = -1;
    const int slot_a = CachedRow(source, source_pitch, colours, tap.a, -1);
    const int slot_b = CachedRow(source, source_pitch, colours, tap.b, tap.a);
    const std::uint32_t wa = tap.wa, wb = tap.wb;
    auto* out_bytes = reinterpret_cast<std::uint8_t*>(out);
    if (columns_single_) {
      // Each channel * 128 is exact, so both sums fit 16 bits and the shift is the 7 of one axis.
      const auto* a = reinterpret_cast<const std::uint8_t*>(pixel_rows_[slot_a].data());
      const auto* b = reinterpret_cast<const std::uint8_t*>(pixel_rows_[slot_b].data());
      const auto wa16 = static_cast<std::uint16_t>(wa), wb16 = static_cast<std::uint16_t>(wb);
      for (std::size_t i = 0; i < 4 * width; ++i) {
        out_bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * wa16 + b[i] * wb16) >> kWeightBits);
      }
    } else {
      const std::uint16_t* a = wide_rows_[slot_a].data();
      const std::uint16_t* b = wide_rows_[slot_b].data();
      for (std::size_t i = 0; i < 4 * width; ++i) {
        out_bytes[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb) >> (2 * kWeightBits));
      }
    }
  }
}

}  // namespace retrace
