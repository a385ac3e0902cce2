// SPDX-License-Identifier: GPL-2.0-or-later
// The scene pictures as the scenes rely on them: which palette entries each may use, the margins
// that must stay flat because a scene drags or copies them in, and the regions the flower's
// moving parts are cut from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "support/pictures.h"

namespace retrace {
namespace {

struct Picture {
  const char* name;
  const std::uint8_t* pixels;
  int width;
  int height;
};

const Picture kTitle{"TitlePicture", assets::TitlePicture, 320, 200};
const Picture kFlower{"FlowerPicture", assets::FlowerPicture, 320, 200};
const Picture kEnd{"EndPicture", assets::EndPicture, 320, 200};
const Picture kFaces{"FacesPicture", assets::FacesPicture, 320, 108};

// Inclusive pixel rectangle.
struct Area {
  int x0, y0, x1, y1;
  bool operator==(const Area&) const = default;
  bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

std::ostream& operator<<(std::ostream& out, const Area& a) {
  return out << "columns " << a.x0 << ".." << a.x1 << ", rows " << a.y0 << ".." << a.y1;
}

std::uint8_t At(const Picture& p, int x, int y) { return p.pixels[y * p.width + x]; }

std::set<int> ValuesIn(const Picture& p, Area a) {
  std::set<int> values;
  for (int y = a.y0; y <= a.y1; ++y)
    for (int x = a.x0; x <= a.x1; ++x) values.insert(At(p, x, y));
  return values;
}

// The smallest area holding every pixel of `a` that is not `background` (x0 > x1 if there is none).
Area BoundsOfAllBut(const Picture& p, Area a, std::uint8_t background) {
  Area bounds{a.x1 + 1, a.y1 + 1, a.x0 - 1, a.y0 - 1};
  for (int y = a.y0; y <= a.y1; ++y) {
    for (int x = a.x0; x <= a.x1; ++x) {
      if (At(p, x, y) == background) continue;
      bounds = {std::min(bounds.x0, x), std::min(bounds.y0, y), std::max(bounds.x1, x), std::max(bounds.y1, y)};
    }
  }
  return bounds;
}

std::set<int> Range(int first, int last) {
  std::set<int> values;
  for (int v = first; v <= last; ++v) values.insert(v);
  return values;
}

std::set<int> Join(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(ScenePictures, UseOnlyTheEntriesTheyAreDrawnFor) {
  struct Case {
    Picture picture;
    std::set<int> allowed;
    std::size_t at_least_distinct;  // drawn with shading, not a flat fill
  };
  const std::vector<Case> cases = {
      // White, black, the dark reds of the base palette, and for the extrusion its brown-mauves,
      // a wine mauve and a plum.
      {kTitle, Join(Join({0, 28, 34, 79, 80, 86}, Range(29, 31)), Join(Range(47, 55), Range(60, 64))), 8},
      // One value per 32-entry block of the flower palette.
      {kFlower, {32, 64, 96, 128, 160}, 5},
      {kEnd, Join({0, 28}, Range(81, 87)), 6},
      {kFaces, {0, 4, 13, 15, 16, 20, 24, 26, 86}, 8},
  };
  for (const Case& c : cases) {
    const std::set<int> used = ValuesIn(c.picture, {0, 0, c.picture.width - 1, c.picture.height - 1});
    for (int v : used) EXPECT_TRUE(c.allowed.count(v)) << c.picture.name << " uses entry " << v;
    EXPECT_GE(used.size(), c.at_least_distinct) << c.picture.name;
  }
}

TEST(ScenePictures, KeepFlatTheMarginsTheScenesDragIn) {
  struct Case {
    Picture picture;
    Area area;
    std::uint8_t colour;
  };
  const std::vector<Case> cases = {
      // The ripple shifts rows left and runs on into the next row, and shows rows 0..119.
      {kTitle, {0, 0, 319, 0}, 28},
      {kTitle, {0, 0, 2, 199}, 28},
      {kTitle, {319, 0, 319, 199}, 28},
      {kTitle, {0, 119, 319, 199}, 28},
      // The flower rises from below the edge: above it its columns show the background.
      {kFlower, {0, 0, 95, 94}, 32},
      // The banner is raised in strips over black.
      {kEnd, {0, 103, 319, 199}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValuesIn(c.picture, c.area), std::set<int>{c.colour}) << c.picture.name << ", " << c.area;
  }
}

TEST(FlowerPicture, DrawsItsMotifsWhereTheMovingPartsAreCut) {
  const Area flower{0, 95, 95, 199};
  const Area petal{188, 0, 319, 110};
  // Each motif fills its rectangle to the edges and is drawn in several values.
  EXPECT_EQ(BoundsOfAllBut(kFlower, flower, 32), flower);
  EXPECT_EQ(BoundsOfAllBut(kFlower, petal, 32), petal);
  EXPECT_GE(ValuesIn(kFlower, petal).size(), 4u);
  // The twisting column's texture is cut from the flower's lower part.
  EXPECT_EQ(ValuesIn(kFlower, {0, 100, 105, 199}), (std::set<int>{32, 64, 96, 128, 160}));

  int outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (At(kFlower, x, y) != 32 && !flower.Contains(x, y) && !petal.Contains(x, y)) ++outside;
  EXPECT_EQ(outside, 100);
}

TEST(TitlePicture, IsDarkRedAndBlackLetteringOnWhite) {
  int white = 0, black = 0, red = 0;
  for (int i = 0; i < 64000; ++i) {
    const int v = assets::TitlePicture[i];
    white += v == 28;
    black += v == 0;
    red += v == 80 || v == 86 || (v >= 29 && v <= 31) || (v >= 60 && v <= 64);
  }
  EXPECT_GT(white, 32000);
  EXPECT_GT(black, 1000);
  EXPECT_GT(red, black);
  // Big lettering: it spans most of the rippling band.
  const Area lettering = BoundsOfAllBut(kTitle, {0, 0, 319, 199}, 28);
  EXPECT_GE(lettering.x1 - lettering.x0, 260) << lettering;
  EXPECT_GE(lettering.y1 - lettering.y0, 80) << lettering;
}

TEST(EndPicture, IsAPinkBannerWithWhiteLetteringOnBlack) {
  int white = 0, pink = 0;
  for (int i = 0; i < 103 * 320; ++i) {
    const int v = assets::EndPicture[i];
    white += v == 28;
    pink += v >= 81 && v <= 85;
  }
  EXPECT_GT(white, 3000);
  EXPECT_GT(pink, 2 * white);
  // Black around the banner.
  EXPECT_EQ(At(kEnd, 0, 0), 0);
  EXPECT_EQ(At(kEnd, 319, 0), 0);
}

TEST(FacesPicture, ShowsThreeFacesSideBySideOnPurple) {
  // Columns holding anything but the background form three separate runs, one per face.
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < 320; ++x) {
    bool drawn = false;
    for (int y = 0; y < 108; ++y) drawn = drawn || At(kFaces, x, y) != 4;
    if (!drawn) continue;
    if (runs.empty() || runs.back().second != x - 1) runs.emplace_back(x, x);
    runs.back().second = x;
  }
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& [first, last] : runs) EXPECT_GE(last - first, 60) << first << ".." << last;
  EXPECT_EQ(ValuesIn(kFaces, {0, 0, 319, 0}), std::set<int>{4});
  EXPECT_EQ(ValuesIn(kFaces, {0, 107, 319, 107}), std::set<int>{4});
}

// A pixel shows 1.2 times as tall as wide on the 4:3 screen: the sun, rays and all, is drawn that
// much wider than tall so that it shows round.
TEST(FacesPicture, SunIsDrawnWiderThanTallToShowRound) {
  Area sun{320, 108, -1, -1};
  for (int x = 0; x < 320; ++x) {
    bool drawn = false;
    for (int y = 0; y < 108; ++y) {
      if (At(kFaces, x, y) == 4) continue;
      drawn = true;
      sun = {std::min(sun.x0, x), std::min(sun.y0, y), sun.x1, std::max(sun.y1, y)};
    }
    if (drawn) sun.x1 = x;
    if (!drawn && sun.x1 >= 0) break;  // the first face, the sun, ends here
  }
  ASSERT_GE(sun.x1, sun.x0);
  const double width = sun.x1 - sun.x0 + 1, height = sun.y1 - sun.y0 + 1;
  EXPECT_NEAR(width / height, 1.2, 0.08) << sun;
}

// A white highlight along a letter's top lies under the outline that parts the letter from the
// ground; under a counter, where the outline parts it from the letter's own dark inside, it would
// read as a hole through the letter.
TEST(TitlePicture, HighlightsLieUnderTheGroundNeverUnderACounter) {
  int holes = 0;
  for (int y = 1; y < 199; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (At(kTitle, x, y) != 28 || At(kTitle, x, y - 1) != 0) continue;
      const int below = At(kTitle, x, y + 1);
      if (below == 0 || below == 28) continue;
      int k = y - 1;
      while (k >= 0 && At(kTitle, x, k) == 0) --k;
      if (k >= 0 && At(kTitle, x, k) != 28 && ++holes <= 10) ADD_FAILURE() << "a highlight under a counter at " << x << ", " << y;
    }
  }
  EXPECT_EQ(holes, 0);
}

// The title's outlines step cleanly: seen as black, white and everything drawn between, no pixel
// differs from three or four of its neighbours that agree (a one-pixel notch or bump), and none is
// alone among its eight.
TEST(TitlePicture, OutlinesHaveNoNotchesBumpsOrOrphans) {
  auto kind = [](int x, int y) {
    const int v = x < 0 || x > 319 || y < 0 || y > 199 ? 28 : At(kTitle, x, y);
    return v == 0 ? 0 : v == 28 ? 1 : 2;
  };
  int faults = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int own = kind(x, y);
      int other[3] = {0, 0, 0};
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        if (kind(x + dx, y + dy) != own) ++other[kind(x + dx, y + dy)];
      }
      bool alone = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) alone = alone && ((dx == 0 && dy == 0) || kind(x + dx, y + dy) != own);
      const bool notch = *std::max_element(other, other + 3) >= 3;
      if ((notch || alone) && ++faults <= 10) ADD_FAILURE() << (notch ? "notch or bump" : "orphan") << " at " << x << ", " << y;
    }
  }
  EXPECT_EQ(faults, 0);
}

// The title's reds: the faces are shaded with these, as round strokes lit from the upper left.
std::set<int> TitleReds() { return Join({80, 86}, Join(Range(29, 31), Range(60, 64))); }

double Lightness(int entry) {
  const std::uint8_t* rgb = &assets::BasePalette[3 * entry];
  return 0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
}

// The light runs across each stroke in clean bands: two face pixels side by side are at most one
// step apart on the ramp of the reds the picture uses (from the lightest to the darkest), and no
// face pixel is alone in its value among its eight neighbours.
TEST(TitlePicture, FacesStepThroughTheirRampOneValueAtATimeInClusters) {
  const std::set<int> reds = TitleReds();
  std::vector<int> ramp;
  for (int v : ValuesIn(kTitle, {0, 0, 319, 199}))
    if (reds.count(v)) ramp.push_back(v);
  std::sort(ramp.begin(), ramp.end(), [](int a, int b) { return Lightness(a) > Lightness(b); });
  ASSERT_GE(ramp.size(), 3u) << "faces shaded from a lit side to a shaded one";
  std::map<int, int> step;
  for (std::size_t k = 0; k < ramp.size(); ++k) step[ramp[k]] = static_cast<int>(k);
  int faults = 0;
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 319; ++x) {
      const int own = At(kTitle, x, y);
      if (!step.count(own)) continue;
      bool jump = false, alone = true;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const int next = At(kTitle, x + dx, y + dy);
        jump = jump || (step.count(next) && std::abs(step[next] - step[own]) > 1);
      }
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) alone = alone && ((dx == 0 && dy == 0) || At(kTitle, x + dx, y + dy) != own);
      if ((jump || alone) && ++faults <= 10)
        ADD_FAILURE() << (jump ? "a jump of more than one step" : "a speck") << " at " << x << ", " << y;
    }
  }
  EXPECT_EQ(faults, 0);
}

// Glints: white spots against the red of the faces, clear of the black outline (beside it they
// would read as holes through the letter), on the upper half of several letters, and shaped by
// the stroke they lie on: streaks along the curve of the bowls beside small spots on the straight
// stems, not one short dash stamped on every letter. The ground around the
// lettering reaches the picture's edge; the counters lie inside the outline only.
TEST(TitlePicture, GlintsShineInsideTheUpperFacesClearOfTheOutline) {
  const std::set<int> reds = TitleReds();
  const Area lettering = BoundsOfAllBut(kTitle, {0, 0, 319, 199}, 28);
  std::vector<bool> seen(320 * 200, false);
  int glints = 0, streaks = 0;
  for (int start = 0; start < 320 * 200; ++start) {
    if (seen[start] || assets::TitlePicture[start] != 28) continue;
    std::vector<int> todo{start}, group;
    seen[start] = true;
    bool ground = false, red = false, black = false;
    int bottom = 0;
    while (!todo.empty()) {
      const int i = todo.back();
      todo.pop_back();
      group.push_back(i);
      const int x = i % 320, y = i / 320;
      bottom = std::max(bottom, y);
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx > 319 || ny < 0 || ny > 199) {
          ground = true;
          continue;
        }
        const int v = At(kTitle, nx, ny);
        red = red || reds.count(v);
        black = black || v == 0;
        if (v == 28 && !seen[ny * 320 + nx]) {
          seen[ny * 320 + nx] = true;
          todo.push_back(ny * 320 + nx);
        }
      }
    }
    if (ground || !red) continue;
    ++glints;
    EXPECT_FALSE(black) << "a glint touching the outline, its lowest row " << bottom;
    EXPECT_LT(bottom, (lettering.y0 + lettering.y1) / 2) << "a glint on the lower half of the lettering";
    int longest = 0;  // squared, in pixels
    for (int a : group)
      for (int b : group) longest = std::max(longest, (a % 320 - b % 320) * (a % 320 - b % 320) + (a / 320 - b / 320) * (a / 320 - b / 320));
    streaks += longest >= 10 * 10;
  }
  EXPECT_GE(glints, 3);
  EXPECT_GE(streaks, 2) << "glints running 10 pixels or more along a bowl";
}

// The faces are lit from the upper left, each a ramp of its own colours down to a thin crescent of
// dark purple along the edge turned away: the purple, near the ground's, stays a small part of each
// face, which would otherwise melt into the ground.
TEST(FacesPicture, KeepTheirDarkPurpleToThinCrescents) {
  int first = -1;
  for (int x = 0; x <= 320; ++x) {
    bool drawn = false;
    for (int y = 0; x < 320 && y < 108; ++y) drawn = drawn || At(kFaces, x, y) != 4;
    if (drawn && first < 0) first = x;
    if (drawn || first < 0) continue;
    int pixels = 0, purple = 0;
    for (int y = 0; y < 108; ++y) {
      for (int fx = first; fx < x; ++fx) {
        pixels += At(kFaces, fx, y) != 4;
        purple += At(kFaces, fx, y) == 86;
      }
    }
    EXPECT_LE(purple, pixels * 22 / 100) << "the face at columns " << first << ".." << x - 1;
    first = -1;
  }
}

// Entry 24 is also a shade of the big font: the faces keep it for small details, so that letters
// passing over them keep their body.
TEST(FacesPicture, KeepsTheBigFontsShadeForSmallDetails) {
  int shade = 0;
  for (int i = 0; i < 320 * 108; ++i) shade += assets::FacesPicture[i] == 24;
  EXPECT_GT(shade, 0);
  EXPECT_LE(shade, 120);
}

// The flower's pixels outside its two moving parts are small shapes (fallen petals, seeds), never
// single specks.
TEST(FlowerPicture, LoosePixelsFormSmallShapesNotSpecks) {
  const Area flower{0, 95, 95, 199};
  const Area petal{188, 0, 319, 110};
  auto loose = [&](int x, int y) {
    return x >= 0 && x < 320 && y >= 0 && y < 200 && At(kFlower, x, y) != 32 && !flower.Contains(x, y) &&
           !petal.Contains(x, y);
  };
  const std::vector<testing::Component> pieces = testing::Components(320, 200, loose, true);
  EXPECT_GE(pieces.size(), 4u);
  for (const testing::Component& piece : pieces) EXPECT_GE(piece.size, 3) << "a loose speck";
}

}  // namespace
}  // namespace retrace
