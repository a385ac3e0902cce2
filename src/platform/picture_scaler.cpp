// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/picture_scaler.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/screen_image.h"

namespace retrace {

namespace {

// Turns a screen of palette indices into a 4:3 picture of any size, using tables built once per
// size and then reused for each picture. Free functions supply what the scaler needs: the box, the
// colour table, the index rows, and the source rows that changed. The constructor works out, per
// axis, which source pixels each output pixel takes and splits the columns into solid runs and
// blended ones. Scale and ScaleRows both end in DrawRows, which gets source rows scaled across
// from CachedRow's two slots and copies or blends them downwards. The slots and blend buffers are
// members, so two draws on one scaler must not overlap.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

// How many times the text screen's own whole-number steps it takes (see the header).
constexpr int kTextStepFactor = 2;

constexpr std::uint32_t kWeightBits = 7;
// The initialiser of quad in CachedRow lists this many colours by hand, so the two must change
// together.
constexpr std::size_t kFillPixels = 4;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

// Rounds up for a >= 0 and b > 0: 960 over 320 gives 3, 961 over 320 gives 4.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// A step is at least 1 even for an empty box, and the inner max keeps the divisor from being zero.
int WholeStep(int source, int box) { return std::max(1, CeilDiv(box, std::max(source, 1))); }

// The taps of one axis (see the header for the arithmetic).
std::vector<PictureScaler::Tap> AxisTaps(int source, int box, int step) {
  std::vector<PictureScaler::Tap> taps(static_cast<std::size_t>(std::max(box, 0)));
  if (box <= 0 || source <= 0) return taps;
  const std::int64_t enlarged = static_cast<std::int64_t>(source) * step;
  // The shift is done in 64 bits because an enlarged size of 32768 or more would overflow a signed
  // 32-bit value.
  const std::int64_t fp_step = (enlarged << 16) / box;
  const std::int64_t start = (fp_step + 1) / 2 - 0x8000;
  for (int i = 0; i < box; ++i) {
    // Example: 200 rows with step 4 into 720 give fp_step 72817 and start 3641. Row 3 lies at
    // 222092, so e is 3 and w is 25484 >> 9 = 49. Enlarged row 3 belongs to source row 0 and
    // enlarged row 4 to source row 1, so the tap is 79 parts of row 0 and 49 of row 1.
    const std::int64_t p = start + i * fp_step;
    std::int64_t e = 0;
    std::uint32_t w = 0;
    // A negative position needs a box larger than the enlarged picture, which happens only with
    // steps chosen by the caller. The zeros set above then select the first pixel alone.
    if (p >= 0) {
      e = p >> 16;
      w = static_cast<std::uint32_t>(p >> 9) & (kWeightOne - 1);
      // The last enlarged pixel has no right-hand neighbour to blend with, so the sample stops
      // there with weight 0.
      if (e > enlarged - 2) {
        e = enlarged - 1;
        w = 0;
      }
    }
    PictureScaler::Tap tap;
    tap.a = static_cast<std::int32_t>(e / step);
    // For the last enlarged pixel (e + 1) / step equals source, one past the end, hence the clamp.
    const auto next = static_cast<std::int32_t>(std::min<std::int64_t>((e + 1) / step, source - 1));
    // Two enlarged pixels of the same source pixel have the same colour, so blending them would
    // change nothing. Treating such a sample as unblended lets it take the cheaper copying path.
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

// The pitch counts bytes, not pixels, so the step is taken on a byte pointer. The product is
// signed, which lets a negative pitch address rows stored bottom up.
std::uint32_t* RowAt(std::uint32_t* destination, std::ptrdiff_t pitch, int row) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(destination) + pitch * row);
}

}  // namespace

// Cross-multiplying compares the two shapes without division. 1920x1080 is too wide (5760 > 4320),
// giving a box 1440 wide at x = 240. 800x1000 is too tall, giving a box 600 high at y = 200. An
// exact 4:3 output takes the second branch and fills completely.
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

// Red goes in the lowest byte, which a little-endian host stores first: 1, 2, 3 becomes
// 0xFF030201, where PackArgb makes 0xFF010203.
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
    // These components go to pack unscaled, unlike the DAC's, which are widened from six bits
    // first.
    const auto& text = TextColours();
    for (std::size_t i = 0; i < 16; ++i) colours[i] = pack(text[3 * i], text[3 * i + 1], text[3 * i + 2]);
  }
  return colours;
}

int ScreenPixelWidth(VideoMode mode) { return mode == VideoMode::Mode13h ? kScreenWidth : kTextPixelWidth; }
int ScreenPixelHeight(VideoMode mode) { return mode == VideoMode::Mode13h ? kScreenHeight : kTextPixelHeight; }

RowSpan ChangedRows(const ScreenState& before, const ScreenState& after) {
  const int height = ScreenPixelHeight(after.mode);
  // A changed DAC entry can recolour pixels anywhere, so no row can be kept. In text mode the DAC
  // is not compared, since ScreenColours does not read it there.
  if (before.mode != after.mode || (after.mode == VideoMode::Mode13h && before.dac != after.dac)) return {0, height};
  const std::uint8_t* a = after.mode == VideoMode::Mode13h ? before.video.data() : before.text.data();
  const std::uint8_t* b = after.mode == VideoMode::Mode13h ? after.video.data() : after.text.data();
  // A row of the comparison: a row of pixels in 13h, a row of character cells in text mode.
  const std::size_t row_bytes = after.mode == VideoMode::Mode13h ? static_cast<std::size_t>(kScreenWidth)
                                                                  : static_cast<std::size_t>(kTextColumns) * 2;
  const int rows = after.mode == VideoMode::Mode13h ? kScreenHeight : kTextRows;
  // 1 in 13h, and 400 / 25 = 16 in text mode, so a change in text row 2 alone returns rows 32 to
  // 48.
  const int pixel_rows = height / rows;
  const auto differs = [&](int row) {
    return std::memcmp(a + row_bytes * static_cast<std::size_t>(row), b + row_bytes * static_cast<std::size_t>(row),
                       row_bytes) != 0;
  };
  int first = 0;
  while (first < rows && !differs(first)) ++first;
  if (first == rows) return {};
  // The backward search needs no bound because it stops at row first at the latest, which is known
  // to differ. Unchanged rows between the two ends are included: changes in rows 10 and 150 give
  // 10 to 151.
  int last = rows - 1;
  while (!differs(last)) --last;
  return {first * pixel_rows, (last + 1) * pixel_rows};
}

// The result points into either the screen or text_pixels, so it is valid only as long as that
// object lives and is not resized.
const std::uint8_t* ScreenIndices(const ScreenState& screen, std::vector<std::uint8_t>& text_pixels) {
  if (screen.mode == VideoMode::Mode13h) return screen.video.data();
  text_pixels.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextScreen(screen.text, text_pixels.data());
  return text_pixels.data();
}

PictureScaler::PictureScaler(VideoMode mode, int box_width, int box_height)
    : PictureScaler(ScreenPixelWidth(mode), ScreenPixelHeight(mode), box_width, box_height,
                    WholeStep(ScreenPixelWidth(mode), box_width) * (mode == VideoMode::Text3 ? kTextStepFactor : 1),
                    WholeStep(ScreenPixelHeight(mode), box_height) * (mode == VideoMode::Text3 ? kTextStepFactor : 1)) {
  // Set in the body because a delegating constructor cannot initialise members itself. Scalers
  // built from plain sizes leave mode_ empty, so FitScaler never takes one of them as a match.
  mode_ = mode;
}

bool FitScaler(std::optional<PictureScaler>& scaler, VideoMode mode, int box_width, int box_height) {
  if (scaler && scaler->mode() == mode && scaler->box_width() == box_width && scaler->box_height() == box_height) {
    return false;
  }
  // The new scaler starts with streamed output off, so a caller that uses SetStreamedOutput must
  // call it again after a true result.
  scaler.emplace(mode, box_width, box_height);
  return true;
}

PictureScaler::PictureScaler(int source_width, int source_height, int box_width, int box_height)
    : PictureScaler(source_width, source_height, box_width, box_height, WholeStep(source_width, box_width),
                    WholeStep(source_height, box_height)) {}

// The clamped steps feed AxisTaps, which relies on step_x_ and step_y_ being declared before the
// tap tables, since members are initialised in declaration order.
PictureScaler::PictureScaler(int source_width, int source_height, int box_width, int box_height, int step_x,
                             int step_y)
    : source_width_(source_width),
      source_height_(source_height),
      box_width_(std::max(box_width, 0)),
      box_height_(std::max(box_height, 0)),
      step_x_(std::max(step_x, 1)),
      step_y_(std::max(step_y, 1)),
      column_taps_(AxisTaps(source_width, box_width, step_x_)),
      row_taps_(AxisTaps(source_height, box_height, step_y_)) {
  const auto columns = static_cast<std::size_t>(std::max(source_width_, 0));
  std::vector<std::int32_t> run_lengths(columns, 0);
  run_starts_.assign(columns, -1);
  for (std::size_t x = 0; x < column_taps_.size(); ++x) {
    const Tap& tap = column_taps_[x];
    if (tap.wb == 0) {
      const auto i = static_cast<std::size_t>(tap.a);
      // Sample positions never decrease, so the unblended columns of one source column are
      // adjacent, and the first one met is the start of the run.
      if (run_lengths[i]++ == 0) run_starts_[i] = static_cast<std::int32_t>(x);
      continue;
    }
    blended_columns_.push_back(static_cast<std::int32_t>(x));
    blend_sources_a_.push_back(tap.a);
    blend_sources_b_.push_back(tap.b);
    // One weight per byte lets CachedRow blend with a single flat loop over bytes.
    for (int k = 0; k < 4; ++k) {
      blend_weights_a_.push_back(static_cast<std::uint16_t>(tap.wa));
      blend_weights_b_.push_back(static_cast<std::uint16_t>(tap.wb));
    }
  }
  // Walking from the right gives a source column without a run of its own the start of the next
  // run. CachedRow still stores its colour there, and the next run then overwrites it. With no
  // later run the start is box_width_, so the stores land in the spare pixels past the row.
  std::int32_t next_start = box_width_;
  for (std::size_t i = columns; i-- > 0;) {
    if (run_starts_[i] < 0) run_starts_[i] = next_start;
    next_start = run_starts_[i];
  }
  const std::int32_t longest = columns == 0 ? 0 : *std::max_element(run_lengths.begin(), run_lengths.end());
  // The longest run sets the count for every run: if it is 6 columns, each run gets 2 stores, 8
  // pixels in total.
  fill_stores_ = std::max(1, CeilDiv(longest, static_cast<int>(kFillPixels)));
  const std::size_t blended = blended_columns_.size();
  blend_a_.resize(blended);
  blend_b_.resize(blended);
  blend_out_.resize(blended);
  for (int slot = 0; slot < 2; ++slot) {
    // The last run's stores may reach past the box.
    scaled_rows_[slot].resize(static_cast<std::size_t>(box_width_) + kFillPixels * static_cast<std::size_t>(fill_stores_));
    blend_sums_[slot].resize(4 * blended);
  }
}

// Example with 200 rows into 720: source row 1 reaches output rows 3 to 8, end excluded. Row 3
// blends source rows 0 and 1, and row 7 blends 1 and 2, so the seams on both sides are included.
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
  // If no output row uses the range, both ends are still box_height_; returning a default span
  // makes it compare equal to other empty ones.
  return span.Empty() ? RowSpan{} : span;
}

void PictureScaler::Scale(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                          const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                          std::ptrdiff_t destination_pitch) {
  DrawRows(source, source_pitch, colours, destination, destination_pitch, {0, box_height_});
}

// Source and destination point at the start of the whole picture, not at the changed rows.
// Redrawing a seam also reads the unchanged source row beside it.
RowSpan PictureScaler::ScaleRows(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                                 const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                                 std::ptrdiff_t destination_pitch, int first_row, int end_row) {
  const RowSpan rows = OutputRows(first_row, end_row);
  DrawRows(source, source_pitch, colours, destination, destination_pitch, rows);
  return rows;
}

namespace {

// A row of the output copied from a scaled row; with `streamed`, by stores that go past the caches
// (see SetStreamedOutput).
void CopyRowOut(std::uint32_t* out, const std::uint32_t* in, std::size_t pixels, bool streamed) {
#if defined(__SSE2__)
  if (!streamed) {
    std::memcpy(out, in, pixels * sizeof *out);
    return;
  }
  std::size_t i = 0;
  // The streaming store needs a 16-byte aligned address, so single pixels are written until out
  // reaches one. The input may sit at any alignment, hence the unaligned load.
  for (; i < pixels && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i) out[i] = in[i];
  for (; i + 4 <= pixels; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  }
  for (; i < pixels; ++i) out[i] = in[i];
#else
  (void)streamed;
  std::memcpy(out, in, pixels * sizeof *out);
#endif
}

// The rows copied out are in memory before the picture is handed over.
void FinishRowsOut() {
#if defined(__SSE2__)
  // Streaming stores are weakly ordered. The fence puts them ahead of any later store, such as one
  // that tells the reader the picture is ready.
  _mm_sfence();
#endif
}

// Each byte: (wa * a + wb * b) >> 7, wa + wb = 128. 16 bits hold the sums, so this vectorises.
void BlendBytes(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t wa, std::uint32_t wb, std::uint32_t* out,
                std::size_t pixels) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  const auto wa16 = static_cast<std::uint16_t>(wa), wb16 = static_cast<std::uint16_t>(wb);
  for (std::size_t i = 0; i < 4 * pixels; ++i) {
    // Example: 200 and 100 with weights 79 and 49 sum to 20700, and the shift gives 161. The
    // largest sum is 255 * 128 = 32640, so the cast to 16 bits loses nothing.
    po[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pa[i] * wa16 + pb[i] * wb16) >> kWeightBits);
  }
}

}  // namespace

int PictureScaler::CachedRow(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                             const std::array<std::uint32_t, 256>& colours, int row, int keep) {
  if (cached_row_[0] == row) return 0;
  if (cached_row_[1] == row) return 1;
  // Slot 0 is replaced unless it holds the row to keep. DrawRows passes the upper row of a seam as
  // keep while fetching the lower one; otherwise the second fetch could overwrite the first.
  const int slot = cached_row_[0] == keep ? 1 : 0;
  cached_row_[slot] = row;
  const std::uint8_t* in = source + source_pitch * row;
  std::uint32_t* out = scaled_rows_[slot].data();
  // Each run in the same number of four-pixel stores, left to right: what a run's stores write past
  // its end, the runs after it (or a blended column, below) overwrite.
  const std::int32_t* starts = run_starts_.data();
  const std::size_t runs = run_starts_.size();
  const auto fill = [&](auto stores) {
    for (std::size_t i = 0; i < runs; ++i) {
      const std::uint32_t colour = colours[in[i]];
      const std::uint32_t quad[kFillPixels] = {colour, colour, colour, colour};
      std::uint32_t* at = out + starts[i];
      for (int k = 0; k < stores(); ++k) std::memcpy(at + k * kFillPixels, quad, sizeof quad);
    }
  };
  // One store a run (steps up to 4) is the common case; a constant count lets the loop unroll.
  const int fill_stores = fill_stores_;
  if (fill_stores == 1) {
    fill([] { return 1; });
  } else if (fill_stores == 2) {
    fill([] { return 2; });
  } else {
    fill([fill_stores] { return fill_stores; });
  }
  const std::size_t blended = blended_columns_.size();
  // Leaving the sums unfilled is harmless, as DrawRows does not read them when no column is
  // blended.
  if (blended == 0) return slot;
  const std::int32_t* sources_a = blend_sources_a_.data();
  const std::int32_t* sources_b = blend_sources_b_.data();
  std::uint32_t* colours_a = blend_a_.data();
  std::uint32_t* colours_b = blend_b_.data();
  for (std::size_t j = 0; j < blended; ++j) {
    colours_a[j] = colours[in[sources_a[j]]];
    colours_b[j] = colours[in[sources_b[j]]];
  }
  const auto* a = reinterpret_cast<const std::uint8_t*>(colours_a);
  const auto* b = reinterpret_cast<const std::uint8_t*>(colours_b);
  const std::uint16_t* wa = blend_weights_a_.data();
  const std::uint16_t* wb = blend_weights_b_.data();
  std::uint16_t* sums = blend_sums_[slot].data();
  std::uint32_t* blend_out = blend_out_.data();
  auto* bytes = reinterpret_cast<std::uint8_t*>(blend_out);
  for (std::size_t i = 0; i < 4 * blended; ++i) {
    // The sum is kept per slot before its low bits are dropped, because DrawRows needs it for
    // seams. The shifted byte serves output rows that come from this source row alone.
    sums[i] = static_cast<std::uint16_t>(a[i] * wa[i] + b[i] * wb[i]);
    bytes[i] = static_cast<std::uint8_t>(sums[i] >> kWeightBits);
  }
  const std::int32_t* columns = blended_columns_.data();
  // Copied out at once because blend_out_ is shared by both slots and by DrawRows.
  for (std::size_t j = 0; j < blended; ++j) out[columns[j]] = blend_out[j];
  return slot;
}

void PictureScaler::DrawRows(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                             const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                             std::ptrdiff_t destination_pitch, RowSpan rows) {
  // The source may have changed since the last call: nothing cached is kept.
  cached_row_[0] = cached_row_[1] = -1;
  const std::size_t width = static_cast<std::size_t>(box_width_);
  // Going down the picture, the lower row of a seam becomes the source of the rows after it, so
  // two slots are enough to avoid scaling it again.
  for (int y = rows.first; y < rows.end; ++y) {
    const Tap& tap = row_taps_[static_cast<std::size_t>(y)];
    std::uint32_t* out = RowAt(destination, destination_pitch, y);
    if (tap.wb == 0) {
      // The rows of one source row all copy its scaled row, which stays cached for them.
      CopyRowOut(out, scaled_rows_[CachedRow(source, source_pitch, colours, tap.a, -1)].data(), width,
                 streamed_output_);
      continue;
    }
    const int slot_a = CachedRow(source, source_pitch, colours, tap.a, -1);
    const int slot_b = CachedRow(source, source_pitch, colours, tap.b, tap.a);
    // Blended rows are stored as they are made: made first and copied out past the caches they
    // cost more, as measured.
    BlendBytes(scaled_rows_[slot_a].data(), scaled_rows_[slot_b].data(), tap.wa, tap.wb, out, width);
    // Where columns blend too, BlendBytes has worked on values already truncated once. With equal
    // weights, 1 and 0 above 1 and 2 have sums 64 and 192. Truncated first they become 0 and 1,
    // which blend to 0; from the sums, (64 * 64 + 192 * 64) >> 14 gives 1.
    const std::size_t blended = blended_columns_.size();
    if (blended == 0) continue;
    const std::uint16_t* top = blend_sums_[slot_a].data();
    const std::uint16_t* bottom = blend_sums_[slot_b].data();
    auto* blend_bytes = reinterpret_cast<std::uint8_t*>(blend_out_.data());
    for (std::size_t i = 0; i < 4 * blended; ++i) {
      blend_bytes[i] = static_cast<std::uint8_t>((top[i] * tap.wa + bottom[i] * tap.wb) >> (2 * kWeightBits));
    }
    const std::int32_t* columns = blended_columns_.data();
    const std::uint32_t* blend_out = blend_out_.data();
    // This has to follow BlendBytes, which writes the full width and would put the twice-truncated
    // pixels back.
    for (std::size_t j = 0; j < blended; ++j) out[columns[j]] = blend_out[j];
  }
  // One fence after the last row covers the streamed stores of the whole call.
  if (streamed_output_) FinishRowsOut();
}

}  // namespace retrace
