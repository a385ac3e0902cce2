// SPDX-License-Identifier: GPL-2.0-or-later
// The swaying pages as the recorder shows them: the flower scene's two pages and the hidden part's
// twelve. Glyph pixels are placed by plain byte offsets, so a letter swayed past an edge would show
// its pieces at the other side of the screen; no letter pixel of these scenes ever lands there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "control/keyboard.h"
#include "control/show_state.h"
#include "control/text_block_layout.h"
#include "control/texts.h"
#include "scenes/text_writer.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

// Over a lap the sway drifts a page up to 13 pixels right and 2 rows down and back; a letter
// revealed late, or a page laid out mid-lap, can be as far the other way.
constexpr int kDriftColumns = 13;
constexpr int kDriftRows = 2;

struct Ink {
  int x, y;
  std::uint8_t shade;
};

// A letter of a page where the layout puts it: its glyph's top left corner and the glyph's pixels.
struct PlacedLetter {
  int left, top;
  std::vector<Ink> ink;
};

std::vector<PlacedLetter> PageLetters(int slot) {
  ResetShowState();
  UnscrambleTexts();
  LayoutText(static_cast<std::uint16_t>(TextSlotOffset(slot)));
  // A letter's jitter by its place in the text: (rows, columns).
  const int jitter[3][2] = {{0, 1}, {1, 2}, {0, 0}};
  std::vector<PlacedLetter> letters;
  for (int i = 0; i < TextWriter.LetterCount; ++i) {
    const int pen = TextWriter.LetterPositions[i];
    const std::uint8_t* glyph = &assets::SpriteSheet[kFontSheetRow * 320 + GlyphCell(TextWriter.LetterCodes[i])];
    PlacedLetter letter{pen % 320 + 7 + jitter[i % 3][1], pen / 320 - 2 + jitter[i % 3][0], {}};
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        if (glyph[y * 320 + x] != 0) letter.ink.push_back({x, y, glyph[y * 320 + x]});
      }
    }
    letters.push_back(letter);
  }
  ResetShowState();
  return letters;
}

bool IsLetterShade(std::uint8_t v) { return v >= 21 && v <= 25; }

// The faces' rows in a hidden part frame: the drop at which the picture matches the frame best.
int FacesDrop(const ScreenState& frame) {
  int best = 0, best_matches = -1;
  for (int drop = 0; drop <= 63; ++drop) {
    int matches = 0;
    for (int i = 0; i < 320 * 108; i += 7) matches += frame.video[(15 + drop) * 320 + i] == assets::FacesPicture[i];
    if (matches > best_matches) best = drop, best_matches = matches;
  }
  return best;
}

// What a scene draws besides its letters: the flower scene puts the corner logo over them, the
// hidden part has them pass over the faces, which share a shade with the font.
struct Backdrop {
  bool logo_over_letters = false;
  int faces_drop = -1;  // rows below the faces' top place; -1 without faces
};

struct Report {
  int letter_pixels = 0;
  std::vector<std::string> strays;
};

// Finds each letter of the page in the frame, drawn whole where the sway may have moved it without
// going round an edge (only its pixels on the screen count), and checks that these letters account
// for every letter pixel of the frame. A piece that went round an edge is left over. Letters not
// yet revealed are not found and account for nothing. A pixel that shows the faces picture itself
// is the picture's.
void CheckFrame(std::uint32_t refresh, const ScreenState& frame, const std::vector<PlacedLetter>& letters,
                const Backdrop& backdrop, Report& report) {
  auto shown = [&](int x, int y) {
    const bool under_logo = backdrop.logo_over_letters && x >= 244 && x <= 315 && y >= 179 && y <= 195;
    return x >= 0 && x < 320 && y >= 0 && y < 200 && !under_logo;
  };
  std::vector<bool> accounted(64000, false);
  // Neighbouring letters of a text have moved alike (a letter typed one cycle after the one before
  // it has missed one step), so where two places fit a letter equally well, the one nearer its
  // predecessor's is its own and the other is a twin letter's.
  int previous_dx = 0, previous_dy = 0;
  for (const PlacedLetter& letter : letters) {
    auto fit = [&](int dx, int dy, int& on_screen) {
      int matches = 0;
      on_screen = 0;
      for (const Ink& ink : letter.ink) {
        const int x = letter.left + ink.x + dx, y = letter.top + ink.y + dy;
        if (!shown(x, y)) continue;
        ++on_screen;
        matches += frame.video[y * 320 + x] == ink.shade;
      }
      return matches;
    };
    int best_on_screen = 0, best_dx = previous_dx, best_dy = previous_dy;
    int best_matches = fit(previous_dx, previous_dy, best_on_screen);
    // Most letters have moved exactly like the one before them; only the others are searched for.
    if (best_matches == 0 || best_matches < best_on_screen) {
      for (int dy = -kDriftRows; dy <= kDriftRows; ++dy) {
        for (int dx = -kDriftColumns; dx <= kDriftColumns; ++dx) {
          int on_screen = 0;
          const int matches = fit(dx, dy, on_screen);
          const bool nearer = std::abs(dx - previous_dx) + std::abs(dy - previous_dy) <
                              std::abs(best_dx - previous_dx) + std::abs(best_dy - previous_dy);
          if (matches > best_matches || (matches == best_matches && matches > 0 && nearer)) {
            best_matches = matches, best_on_screen = on_screen, best_dx = dx, best_dy = dy;
          }
        }
      }
    }
    // A letter covered in part by a later one still shows most of itself.
    if (best_matches * 4 < best_on_screen * 3) continue;
    previous_dx = best_dx, previous_dy = best_dy;
    for (const Ink& ink : letter.ink) {
      const int x = letter.left + ink.x + best_dx, y = letter.top + ink.y + best_dy;
      if (shown(x, y)) accounted[static_cast<std::size_t>(y * 320 + x)] = true;
    }
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t v = frame.video[y * 320 + x];
      if (!IsLetterShade(v)) continue;
      const int face_row = y - 15 - backdrop.faces_drop;
      const bool on_faces = backdrop.faces_drop >= 0 && face_row >= 0 && face_row < 108;
      if (on_faces && assets::FacesPicture[face_row * 320 + x] == v) continue;
      ++report.letter_pixels;
      if (!accounted[static_cast<std::size_t>(y * 320 + x)] && report.strays.size() < 10) {
        std::ostringstream what;
        what << "refresh " << refresh << ": letter pixel at column " << x << ", row " << y
             << " belongs to no letter where the sway can have moved it";
        report.strays.push_back(what.str());
      }
    }
  }
}

// Presents of one scene in runs separated by the pauses of 20 refreshes between them.
std::vector<std::vector<std::uint32_t>> PresentRuns(const testing::RunResult& run, const std::string& scene) {
  std::vector<std::vector<std::uint32_t>> runs;
  std::uint32_t last = 0;
  for (std::uint32_t refresh : run.PresentRefreshes(scene)) {
    if (runs.empty() || refresh - last >= 20) runs.emplace_back();
    runs.back().push_back(refresh);
    last = refresh;
  }
  return runs;
}

// A show with `keys`, the hidden sequence typed in `typed_in` once the flower scene is over, the
// hidden part's twelve pages, and ESC once they have all been on. `before` is the show with `keys`
// alone, which says when that is. A page starts its sway wherever the text before it left the lap,
// so where the flower scene's pages end decides where each page of the hidden part starts.
void CheckSwayingPages(const testing::ScriptedKeys& keys, const testing::RunResult& before, const std::string& typed_in) {
  testing::RunOptions options;
  options.keys = keys;
  const auto flower = PresentRuns(before, "FlowerTextScene");
  // The opening frame, the typed page with the picture shown after it, the second page with the
  // picture again.
  ASSERT_EQ(flower.size(), 3u);
  const std::uint32_t typed = before.SpanOf(typed_in).first + 100;
  for (const auto& [refresh, codes] : testing::HiddenSequenceKeys(typed)) options.keys[refresh] = codes;
  constexpr int kPages = 12, kFirstPageFrame = 411, kPageFrames = 500, kLap = 19;
  // The last press's release unlocks; the part's first frame is presented in the next refresh.
  const std::uint32_t first_hidden = typed + kHiddenCodeLength;
  auto hidden_refresh = [&](int frame) { return first_hidden + static_cast<std::uint32_t>(frame - 1); };
  options.keys[hidden_refresh(kFirstPageFrame + kPageFrames * (kPages - 1) + kLap)] = {0x01, 0x81};

  // Which page each captured refresh shows. A page's letters go through one lap of the sway in 19
  // frames, so its first lap shows every place this run puts them.
  std::map<std::uint32_t, int> slot_of;
  for (int page = 0; page < 2; ++page) {
    for (std::uint32_t refresh : flower[static_cast<std::size_t>(page) + 1]) slot_of[refresh] = page;
  }
  std::map<std::uint32_t, bool> in_hidden;
  for (int page = 0; page < kPages; ++page) {
    for (int k = 0; k < kLap; ++k) {
      const std::uint32_t refresh = hidden_refresh(kFirstPageFrame + kPageFrames * page + k);
      slot_of[refresh] = 4 + page;
      in_hidden[refresh] = true;
    }
  }
  for (const auto& [refresh, slot] : slot_of) options.capture.insert(refresh);
  const auto run = testing::RunShowHeadless(options);
  ASSERT_EQ(run.PresentRefreshes("HiddenPartScene").front(), first_hidden);
  ASSERT_EQ(run.captures.size(), slot_of.size());

  std::map<int, std::vector<PlacedLetter>> letters;
  std::map<int, Report> reports;
  for (const auto& [refresh, frame] : run.captures) {
    const int slot = slot_of.at(refresh);
    if (!letters.count(slot)) letters[slot] = PageLetters(slot);
    const Backdrop backdrop = in_hidden.count(refresh) ? Backdrop{false, FacesDrop(frame)} : Backdrop{true, -1};
    CheckFrame(refresh, frame, letters[slot], backdrop, reports[slot]);
  }
  ASSERT_EQ(reports.size(), 2u + kPages);
  for (const auto& [slot, report] : reports) {
    EXPECT_GT(report.letter_pixels, 1000) << "slot " << slot << " shows its letters";
    for (const std::string& stray : report.strays) ADD_FAILURE() << "slot " << slot << ", " << stray;
  }
}

TEST(SwayingPages, NoLetterPixelEverReachesTheOtherSideOfTheScreen) {
  const testing::RunResult plain = testing::RunShowHeadless();
  {
    SCOPED_TRACE("the plain show, then the hidden part after the closing banner");
    CheckSwayingPages({}, plain, "ClosingBannerScene");
  }
  {
    // F12 tapped while the first page is typed ends that page early, which moves every later page
    // to another point of the lap; the hidden part is unlocked during the figure zoom, which the
    // unlock ends.
    SCOPED_TRACE("the first flower page cut short, then the hidden part after the figure zoom");
    const std::uint32_t tap = plain.SpanOf("FlowerTextScene").first + 42;
    testing::RunOptions cut_short;
    cut_short.keys = {{tap, {0x58}}, {tap + 3, {0xD8}}};
    CheckSwayingPages(cut_short.keys, testing::RunShowHeadless(cut_short), "FigureZoomScene");
  }
}

}  // namespace
}  // namespace retrace
