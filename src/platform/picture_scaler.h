// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's picture at the host's size: one scaler for the window and the video file, so that
// both show the same pixels. The web page's shader takes its whole-number steps and does the same
// arithmetic per device pixel.
//
// What it draws: the picture enlarged by whole numbers with nearest neighbour (every source pixel
// becomes an sx x sy block), then reduced linearly to the box; so pixels stay crisp and evenly
// sized, and only a seam of at most one output pixel at each source pixel's edge is smoothed. It is
// done in one pass, without the enlarged picture ever existing.
//
// The arithmetic, exactly. It is that of SDL 2's software renderer on x86 (a render target of the
// whole-number size, nearest, then copied linearly into the box), which drew the window's picture
// before: the 13h picture's pixels are the same, bit for bit.
//
//   Whole-number steps: sx and sy are the smallest integers with source width * sx >= box width
//   and source height * sy >= box height (the 13h picture: 3 and 4 into 960x720). The text screen
//   (720x400) takes twice its own (4 and 4 into 960x720, not 2 and 2): with 2 and 2 half of the
//   output columns and half of the rows are blends and the text looks soft; with 4 and 4 no
//   column is (each text column is then 1 or 2 output columns wide, 4/3 on average) and 2 rows in
//   9 are, as for the 13h picture. Still larger steps tend to plain nearest neighbour.
//
//   Sample positions, per axis, in 16.16 fixed point in the enlarged picture: step = (E << 16) / box
//   (truncated), the first centre at start = floor((step + 1) / 2) - 0x8000 (the centre of output
//   pixel 0, less half a pixel), output pixel i at p = start + i * step. Where p < 0 the sample is
//   enlarged pixel 0 alone; otherwise e = p >> 16 and the weight of pixel e + 1 is
//   w = (p >> 9) & 127 (7 bits, truncated), that of pixel e is 128 - w; where e > E - 2 the sample
//   is enlarged pixel E - 1 alone. Enlarged pixel e is source pixel e / s.
//
//   Each 8-bit channel of the output is (sum over the two-by-two taps of weight_x * weight_y *
//   channel) >> 14, truncated, all four bytes of a uint32 alike; so the byte order of the caller's
//   pixels does not matter, and a colour blended with itself stays exactly that colour.
//
// Source pixels are 8-bit indices, turned into the caller's pixel format through a 256-entry table
// (SDL's ARGB8888, a canvas's RGBA bytes, ffmpeg's input). The scaler draws only the box; the black
// bars around it are the caller's. Its cost grows with the box, which it does not limit: each caller
// caps the size it asks for (the window caps its scaled picture).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc.h"

namespace retrace {

// The 4:3 box (the picture as a 4:3 CRT showed it) in an output of `width` x `height`: as large as
// fits, centred, the rest black bars. Sizes round down, offsets too.
struct PictureBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureBox&) const = default;
};
PictureBox FitPictureBox(int width, int height);

// A range of rows, first included, end not.
struct RowSpan {
  int first = 0;
  int end = 0;
  bool Empty() const { return end <= first; }
  bool operator==(const RowSpan&) const = default;
};

// The index-to-pixel table for the screen: the DAC (6-bit components widened as the VGA's DAC
// does) in 13h, the sixteen text colours in text mode (the other entries are 0). `pack` makes one
// pixel of the caller's format from 8-bit red, green and blue.
using PackRgb = std::uint32_t (*)(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::array<std::uint32_t, 256> ScreenColours(const ScreenState& screen, PackRgb pack);

// Opaque pixels as SDL's ARGB8888 (also ffmpeg's "bgra" in memory), and as RGBA bytes in memory
// (a canvas's ImageData), on a little-endian host.
std::uint32_t PackArgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::uint32_t PackRgbaBytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The source rows of `after` to redraw when the picture showed `before`: every row if the mode or
// the colours differ, else those from the first to the last row that differs (in text mode the
// 16 pixel rows of each text row). Empty if the two look the same.
RowSpan ChangedRows(const ScreenState& before, const ScreenState& after);

// The screen's size in pixels in `mode`: 320x200 in 13h, 720x400 in text mode.
int ScreenPixelWidth(VideoMode mode);
int ScreenPixelHeight(VideoMode mode);

// The screen's picture as indices into ScreenColours, rows ScreenPixelWidth apart: video memory in
// 13h; in text mode the text screen drawn into `text_pixels` (resized to 720x400 if it must be).
const std::uint8_t* ScreenIndices(const ScreenState& screen, std::vector<std::uint8_t>& text_pixels);

// Tables for one source size and box, made once (remake the scaler when the box changes), and two
// rows of scratch: a scaler draws on one thread at a time.
class PictureScaler {
 public:
  // The screen in `mode` into the box, with that mode's whole-number steps (header comment).
  PictureScaler(VideoMode mode, int box_width, int box_height);
  // Any source, with the smallest whole-number steps that reach the box.
  PictureScaler(int source_width, int source_height, int box_width, int box_height);
  // Chosen whole-number steps (at least 1).
  PictureScaler(int source_width, int source_height, int box_width, int box_height, int step_x, int step_y);

  int source_width() const { return source_width_; }
  int source_height() const { return source_height_; }
  int box_width() const { return box_width_; }
  int box_height() const { return box_height_; }
  int step_x() const { return step_x_; }
  int step_y() const { return step_y_; }
  // The screen mode it was made for, if it was made for one.
  std::optional<VideoMode> mode() const { return mode_; }

  // For output that someone else reads (the X server from shared memory, another process from a
  // pipe's pages), not this thread: its rows copied from a scaled row are stored past the caches,
  // writing each line once where ordinary stores first read it in. In the window's shared memory,
  // measured over the whole show, that took 5 to 15 % off the drawing thread's time; into memory
  // that this thread reads again (a texture's upload, a benchmark's buffer) it costs a third more.
  void SetStreamedOutput(bool streamed) { streamed_output_ = streamed; }

  // Draws the whole box. `source` has source_height rows of `source_pitch` bytes; `destination`
  // points at the box's top-left pixel, rows `destination_pitch` bytes apart (a multiple of 4).
  void Scale(const std::uint8_t* source, std::ptrdiff_t source_pitch, const std::array<std::uint32_t, 256>& colours,
             std::uint32_t* destination, std::ptrdiff_t destination_pitch);

  // Redraws only what source rows [first_row, end_row) reach, and returns those output rows (to
  // upload only them). The destination must still hold the scaler's last picture, drawn with the
  // same colours: rows of unchanged source rows are not touched.
  RowSpan ScaleRows(const std::uint8_t* source, std::ptrdiff_t source_pitch,
                    const std::array<std::uint32_t, 256>& colours, std::uint32_t* destination,
                    std::ptrdiff_t destination_pitch, int first_row, int end_row);

  // The output rows that source rows [first_row, end_row) reach.
  RowSpan OutputRows(int first_row, int end_row) const;

  // One output pixel (or row) is a blend of source pixel (or row) `a` weighing wa and `b` weighing
  // wb, wa + wb = 128; wb is 0 where it comes from `a` alone (and then b == a).
  struct Tap {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::uint32_t wa = 128;
    std::uint32_t wb = 0;
  };
  const std::vector<Tap>& column_taps() const { return column_taps_; }
  const std::vector<Tap>& row_taps() const { return row_taps_; }

 private:
  // The cache slot holding source row `row` scaled across (filled if it is not there), never the
  // slot of row `keep`.
  int CachedRow(const std::uint8_t* source, std::ptrdiff_t source_pitch, const std::array<std::uint32_t, 256>& colours,
                int row, int keep);
  void DrawRows(const std::uint8_t* source, std::ptrdiff_t source_pitch, const std::array<std::uint32_t, 256>& colours,
                std::uint32_t* destination, std::ptrdiff_t destination_pitch, RowSpan rows);

  std::optional<VideoMode> mode_;
  int source_width_;
  int source_height_;
  int box_width_;
  int box_height_;
  int step_x_;
  int step_y_;
  std::vector<Tap> column_taps_;
  std::vector<Tap> row_taps_;
  // Where the output columns that come from source column i alone begin; each such run is
  // filled with fill_stores_ stores of four pixels (a skipped source column, where the box is
  // narrower than the source, begins where the next run does).
  std::vector<std::int32_t> run_starts_;
  int fill_stores_ = 1;
  // The output columns that blend two source columns (none where the box is a whole multiple of
  // the source, as 960 of 320), with their taps' weights repeated for each of the four bytes.
  std::vector<std::int32_t> blended_columns_;
  std::vector<std::int32_t> blend_sources_a_;
  std::vector<std::int32_t> blend_sources_b_;
  std::vector<std::uint16_t> blend_weights_a_;
  std::vector<std::uint16_t> blend_weights_b_;
  // Scratch for the blended columns: their two taps' colours, and their bytes once blended.
  std::vector<std::uint32_t> blend_a_;
  std::vector<std::uint32_t> blend_b_;
  std::vector<std::uint32_t> blend_out_;
  // Two source rows scaled across. A seam between rows is then one 8-bit blend of two scaled rows,
  // exact wherever a column comes from one source column (a colour times 128 loses nothing); the
  // columns that blend across as well are redone from their 16-bit sums (weight times channel,
  // before the truncation), so that the result is truncated once, as the arithmetic says.
  std::vector<std::uint32_t> scaled_rows_[2];
  std::vector<std::uint16_t> blend_sums_[2];
  int cached_row_[2] = {-1, -1};
  bool streamed_output_ = false;
};

// Makes `scaler` the one for the screen in `mode` into a box of `box_width` x `box_height`, unless
// it is that one already. True if it was made anew: it then holds nothing of the last picture.
bool FitScaler(std::optional<PictureScaler>& scaler, VideoMode mode, int box_width, int box_height);

}  // namespace retrace
