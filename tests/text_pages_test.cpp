// SPDX-License-Identifier: GPL-2.0-or-later
// What a viewer gets of the big-font pages, measured on the frames the show presents: time to read
// each page's words, and letters whose edges stand out from whatever lies beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/show_state.h"
#include "control/text_block_layout.h"
#include "control/texts.h"
#include "support/headless_run.h"

namespace retrace {
namespace {

constexpr double kRefreshesPerSecond = 70.0;
// A page stays up at least this long for each of its words, and whole at least this long.
constexpr double kSecondsPerWord = 0.3;
constexpr double kWholePageSeconds = 0.5;
// Every letter edge pixel against the pixel beside it: at least this share at WCAG 3:1.
constexpr double kContrastNeeded = 3.0;
constexpr double kEdgeShareNeeded = 0.75;
// Frames with fewer edges show a page coming or going, or none.
constexpr int kFewestEdges = 200;
// The big font's shades.
constexpr std::uint8_t kFirstLetterEntry = 21, kLastLetterEntry = 25;
// A page counts as whole while it shows this share of its most letter pixels: the letters typed
// later are swayed apart from the earlier ones, so they cover one another a little more or less.
constexpr double kWholeShare = 0.97;
// More letter pixels than a few letters have: so many going at once is a new page.
constexpr int kManyLetterPixels = 400;
// The hidden part shows each page whole for this many refreshes.
constexpr int kHiddenPageRefreshes = 500;

bool IsLetter(std::uint8_t entry) { return entry >= kFirstLetterEntry && entry <= kLastLetterEntry; }

// WCAG relative luminance of a DAC entry, its 6-bit components widened as the screen shows them.
double Luminance(const ScreenState& screen, std::uint8_t entry) {
  double linear[3];
  for (int c = 0; c < 3; ++c) {
    const int v6 = screen.dac[entry * 3 + c] & 0x3F;
    const double v = ((v6 << 2) | (v6 >> 4)) / 255.0;
    linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

struct EdgeCount {
  int edges = 0;    // letter pixels beside a pixel that is not a letter
  int passing = 0;  // of those, the ones at the needed contrast with every such neighbour
  double share() const { return edges ? static_cast<double>(passing) / edges : 1.0; }
};

EdgeCount LetterEdges(const ScreenState& screen) {
  double luminance[256];
  for (int e = 0; e < 256; ++e) luminance[e] = Luminance(screen, static_cast<std::uint8_t>(e));
  EdgeCount count;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t own = screen.video[static_cast<std::size_t>(y * kScreenWidth + x)];
      if (!IsLetter(own)) continue;
      bool edge = false, clear = true;
      for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= kScreenWidth || ny < 0 || ny >= kScreenHeight) continue;
        const std::uint8_t beside = screen.video[static_cast<std::size_t>(ny * kScreenWidth + nx)];
        if (IsLetter(beside)) continue;
        edge = true;
        const double a = luminance[own], b = luminance[beside];
        clear = clear && (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= kContrastNeeded;
      }
      count.edges += edge;
      count.passing += edge && clear;
    }
  }
  return count;
}

int LetterPixels(const ScreenState& screen) {
  return static_cast<int>(std::count_if(screen.video.begin(), screen.video.end(), IsLetter));
}

// Words of the page in a slot: runs of letters or digits.
int WordsOf(int slot) {
  int words = 0;
  bool in_word = false;
  for (int at = TextSlotOffset(slot); TextBlock[static_cast<std::size_t>(at)] != kTextEnd; ++at) {
    const char c = static_cast<char>(TextBlock[static_cast<std::size_t>(at)]);
    const bool part = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    words += part && !in_word;
    in_word = part;
  }
  return words;
}

std::vector<int> SlotWords() {
  ResetShowState();
  UnscrambleTexts();
  std::vector<int> words;
  for (int slot = 0; slot < kTextSlotCount; ++slot) words.push_back(WordsOf(slot));
  ResetShowState();
  return words;
}

struct PageTimes {
  std::uint32_t first = 0;        // the refresh of its first letter
  std::uint32_t first_whole = 0;  // the first refresh it is whole
  std::uint32_t last_whole = 0;   // the last
  double reading() const { return (last_whole - first + 1) / kRefreshesPerSecond; }
  double whole() const { return (last_whole - first_whole + 1) / kRefreshesPerSecond; }
};

// The pages shown in refreshes first..last of a run that captured each of them: a page starts
// where letters appear, or where most of them go at once (a new page laid out over the last; a
// page taken away letter by letter loses one at a time).
std::vector<PageTimes> PagesIn(const testing::RunResult& run, std::uint32_t first, std::uint32_t last) {
  std::vector<std::vector<std::pair<std::uint32_t, int>>> pages;
  int previous = 0;
  for (std::uint32_t r = first; r <= last; ++r) {
    const int pixels = LetterPixels(run.captures.at(r));
    if (pixels > 0 && (previous == 0 || (pixels * 2 < previous && previous - pixels > kManyLetterPixels))) {
      pages.emplace_back();
    }
    if (pixels > 0) pages.back().emplace_back(r, pixels);
    previous = pixels;
  }
  std::vector<PageTimes> times;
  for (const auto& page : pages) {
    int most = 0;
    for (const auto& [r, pixels] : page) most = std::max(most, pixels);
    PageTimes t;
    t.first = page.front().first;
    bool seen_whole = false;
    for (const auto& [r, pixels] : page) {
      if (pixels < kWholeShare * most) continue;
      if (!seen_whole) t.first_whole = r;
      seen_whole = true;
      t.last_whole = r;
    }
    times.push_back(t);
  }
  return times;
}

std::set<std::uint32_t> EveryRefresh(std::uint32_t first, std::uint32_t last, std::uint32_t step = 1) {
  std::set<std::uint32_t> refreshes;
  for (std::uint32_t r = first; r <= last; r += step) refreshes.insert(r);
  return refreshes;
}

// The worst frame among the captured refreshes given: its edge share and where it is.
struct Worst {
  double share = 1.0;
  std::uint32_t refresh = 0;
  int frames = 0;  // frames with enough edges to count
};

Worst WorstContrast(const testing::RunResult& run, const std::set<std::uint32_t>& refreshes) {
  Worst worst;
  for (const std::uint32_t r : refreshes) {
    const EdgeCount count = LetterEdges(run.captures.at(r));
    if (count.edges <= kFewestEdges) continue;
    ++worst.frames;
    if (worst.frames == 1 || count.share() < worst.share) worst = {count.share(), r, worst.frames};
  }
  return worst;
}

void ExpectReadable(const char* scene, const std::vector<PageTimes>& pages, const std::vector<int>& slots,
                    const std::vector<int>& words) {
  ASSERT_EQ(pages.size(), slots.size()) << scene << " shows one page per text";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int slot = slots[i];
    const int n = words[static_cast<std::size_t>(slot)];
    std::printf("%s, slot %d: %d words, %.2f s from the first letter, whole for %.2f s\n", scene, slot, n,
                pages[i].reading(), pages[i].whole());
    EXPECT_GE(pages[i].reading(), kSecondsPerWord * n - 1e-9)
        << scene << ", slot " << slot << ": " << n << " words in " << pages[i].reading() << " s";
    EXPECT_GE(pages[i].whole(), kWholePageSeconds - 1e-9) << scene << ", slot " << slot << " is whole too briefly";
  }
}

void ExpectLettersStandOut(const char* scene, const Worst& worst) {
  std::printf("%s: worst frame at refresh %u, %.0f%% of the letter edges at %.0f:1 (%d frames)\n", scene,
              worst.refresh, 100 * worst.share, kContrastNeeded, worst.frames);
  EXPECT_GT(worst.frames, 0) << scene << " shows letters in the frames measured";
  EXPECT_GE(worst.share, kEdgeShareNeeded) << scene << ", refresh " << worst.refresh;
}

TEST(TextPages, PlainShowGivesEveryPageTimeForItsWordsAndLettersThatStandOut) {
  const std::vector<int> words = SlotWords();
  const testing::RunResult timeline = testing::RunShowHeadless();
  const testing::SceneSpan flower = timeline.SpanOf("FlowerTextScene");
  const testing::SceneSpan hills = timeline.SpanOf("HillLandscapeScene");
  testing::RunOptions options;
  options.capture = EveryRefresh(flower.first, flower.last);
  options.capture.merge(EveryRefresh(hills.first, hills.last));
  const testing::RunResult run = testing::RunShowHeadless(options);

  ExpectReadable("flower", PagesIn(run, flower.first, flower.last), {0, 1}, words);
  ExpectReadable("hills", PagesIn(run, hills.first, hills.last), {2, 3}, words);
  ExpectLettersStandOut("flower", WorstContrast(run, EveryRefresh(flower.first + 150, flower.first + 340)));
  ExpectLettersStandOut("hills", WorstContrast(run, EveryRefresh(hills.first + 150, hills.first + 300)));
}

TEST(TextPages, HiddenPartGivesEveryPageTimeForItsWordsAndLettersThatStandOut) {
  const std::vector<int> words = SlotWords();
  for (int slot = 4; slot < kTextSlotCount; ++slot) {
    EXPECT_LE(kSecondsPerWord * words[static_cast<std::size_t>(slot)], kHiddenPageRefreshes / kRefreshesPerSecond)
        << "slot " << slot;
  }
  // Twelve pages go by from refresh 3,500 on; every fifth refresh is measured, which meets every
  // page at every height of the faces' swing more than once.
  constexpr std::uint32_t kFrom = 3500, kTo = kFrom + 12 * kHiddenPageRefreshes;
  testing::RunOptions options;
  options.keys = testing::HiddenSequenceKeys(60, 2);
  options.max_refreshes = kTo + 1;
  options.capture = EveryRefresh(kFrom, kTo, 5);
  const testing::RunResult run = testing::RunShowHeadless(options);
  ASSERT_EQ(std::string(run.records.at(kFrom).scene), "HiddenPartScene");
  // A page is up in every refresh measured: one follows the other with no gap.
  for (const std::uint32_t r : options.capture) {
    EXPECT_GT(LetterEdges(run.captures.at(r)).edges, kFewestEdges) << "no page at refresh " << r;
  }
  ExpectLettersStandOut("hidden part", WorstContrast(run, options.capture));
}

}  // namespace
}  // namespace retrace
