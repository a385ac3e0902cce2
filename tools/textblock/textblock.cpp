// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the show's text block from its readable source (assets/texts.txt): lays every text out at
// its offset, checks that it fits its room and that its letters stay on the screen wherever the sway
// takes them, and stores the block scrambled.
//
//   textblock SOURCE SPRITE_SHEET OUTPUT
//
// The sprite sheet holds the big font; a letter is checked with its glyph's own pixels, not its cell.
// The source has one section per text, in any order; every section must be there once.
//
//   # a comment
//   [slot N]                      scene text slot N (0..15): lines of the page as boxes; it sways
//   [slot N, not swayed]          the same, for a page its scene never sways
//   [slot N, at most M letters]   a page that is typed: only M letters ever appear
//                                 (both: [slot N, not swayed, at most M letters])
//   |some words     |             one line of the page, 15 cells of 20 pixels between the bars
//   [greeting N]                  greeting N (1..4): the lines that follow, as the text screen shows them
//
// Every failure names the file, the line and what is wrong, and leaves no output behind.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/text_block_layout.h"
#include "output/replace_file.h"
#include "png/read_png.h"
#include "scenes/text_page_layout.h"
#include "textblock/sway_reach.h"

namespace {

using retrace::FontCellOffset;
using retrace::kCellsPerRow;
using retrace::kCellStep;
using retrace::kFontSheetRow;
using retrace::kGlyphFromPen;
using retrace::kGlyphHeight;
using retrace::kGlyphWidth;
using retrace::kGreetingCount;
using retrace::kJitter;
using retrace::kLineStep;
using retrace::kScreenHeight;
using retrace::kScreenWidth;
using retrace::kTextColumns;
using retrace::kTextRows;
using retrace::kTextSlotCount;
using retrace::textblock::Move;
using retrace::textblock::MoveOf;
using retrace::textblock::SwayReach;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The screen as the text writer draws on it (scenes/text_page_layout.h). A letter in the 16th cell
// would run past the right edge into the next pixel row.
constexpr int kBoxCells = kCellsPerRow - 1;
constexpr char kLineStepByte = static_cast<char>(retrace::kTextLineStep);
constexpr char kBlankCell = static_cast<char>(retrace::kTextBlank);

// Whether the big font has a glyph for `c` (every other byte would be drawn as an "a"); the space
// cell is in the sheet but never drawn.
bool InFont(char c) { return c != kBlankCell && FontCellOffset(static_cast<std::uint8_t>(c)) >= 0; }

struct Section {
  std::string label;  // "slot 3", "greeting 2"
  int line = 0;       // where its header is
  bool greeting = false;
  int max_letters = -1;  // for a typed page
  bool swayed = true;
  std::vector<std::string> lines;
  std::vector<int> line_numbers;
};

struct Source {
  std::string path;
  Section slots[kTextSlotCount];
  Section greetings[kGreetingCount];
  bool seen_slot[kTextSlotCount] = {};
  bool seen_greeting[kGreetingCount] = {};
};

// The pixels a glyph really draws, within its 15x17 block: the smallest rectangle holding them.
struct GlyphInk {
  int left = 0, top = 0, right = -1, bottom = -1;
};

struct Font {
  GlyphInk ink[256];
};

Font ReadFont(const std::string& sheet_path) {
  const retrace::tools::PngImage sheet = retrace::tools::ReadPng(sheet_path, retrace::tools::PngRead::Indices);
  if (sheet.width != kScreenWidth || sheet.height != kScreenHeight) {
    throw Failure(sheet_path + ": the sprite sheet must be 320x200");
  }
  Font font;
  for (int code = 0; code < 256; ++code) {
    if (!InFont(static_cast<char>(code))) continue;
    const int cell = FontCellOffset(static_cast<std::uint8_t>(code));
    GlyphInk ink{kGlyphWidth, kGlyphHeight, -1, -1};
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        const int sheet_x = cell % kScreenWidth + x;
        const int sheet_y = kFontSheetRow + cell / kScreenWidth + y;
        if (sheet.At(static_cast<unsigned>(sheet_x), static_cast<unsigned>(sheet_y)) == 0) continue;
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
      }
    }
    if (ink.right < 0) {
      throw Failure(sheet_path + ": the glyph of '" + std::string(1, static_cast<char>(code)) + "' is empty");
    }
    font.ink[code] = ink;
  }
  return font;
}

std::string At(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

std::string RightTrimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  return text;
}

// "[slot 3]", "[slot 2, not swayed]", "[slot 0, at most 80 letters]", "[greeting 2]"; false if the
// line is no header.
bool ParseHeader(const std::string& text, Source& source, int line, Section*& current) {
  if (text.empty() || text[0] != '[') return false;
  auto fail = [&](const std::string& why) { throw Failure(At(source.path, line) + why); };
  int number = -1, letters = -1;
  const bool greeting = std::sscanf(text.c_str(), "[greeting %d", &number) == 1;
  const bool swayed = text.find(", not swayed") == std::string::npos;
  if (!greeting && std::sscanf(text.c_str(), "[slot %d", &number) == 1) {
    const std::size_t most = text.find(", at most ");
    if (most != std::string::npos) std::sscanf(text.c_str() + most, ", at most %d", &letters);
  }
  const std::string canonical =
      greeting ? "[greeting " + std::to_string(number) + "]"
               : "[slot " + std::to_string(number) + (swayed ? "" : ", not swayed") +
                     (letters >= 0 ? ", at most " + std::to_string(letters) + " letters" : "") + "]";
  if (number < 0 || text != canonical) {
    fail("expected [slot N], [slot N, not swayed], [slot N, at most M letters] (or both) or [greeting N]");
  }
  if (greeting) {
    if (number < 1 || number > kGreetingCount) fail("there are greetings 1 to 4 only");
    if (source.seen_greeting[number - 1]) fail("greeting " + std::to_string(number) + " is given twice");
    source.seen_greeting[number - 1] = true;
    current = &source.greetings[number - 1];
  } else {
    if (number >= kTextSlotCount) fail("there are slots 0 to 15 only");
    if (letters == 0) fail("a typed page must show at least one letter");
    if (source.seen_slot[number]) fail("slot " + std::to_string(number) + " is given twice");
    source.seen_slot[number] = true;
    current = &source.slots[number];
  }
  current->label = (greeting ? "greeting " : "slot ") + std::to_string(number);
  current->greeting = greeting;
  current->line = line;
  current->max_letters = letters;
  current->swayed = swayed;
  return true;
}

Source ReadSource(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  Source source;
  source.path = path;
  Section* current = nullptr;
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string text = RightTrimmed(raw);
    if (!text.empty() && text[0] == '#') continue;
    if (ParseHeader(text, source, line, current)) continue;
    if (current == nullptr) {
      if (text.empty()) continue;
      throw Failure(At(path, line) + "text before the first section header");
    }
    if (current->greeting) {
      current->lines.push_back(text);
      current->line_numbers.push_back(line);
      continue;
    }
    if (text.empty()) continue;
    if (text.size() < 2 || text.front() != '|' || text.back() != '|') {
      throw Failure(At(path, line) + "a line of a page is written between two bars: |like this|");
    }
    const std::string cells = text.substr(1, text.size() - 2);
    if (cells.size() > static_cast<std::size_t>(kBoxCells)) {
      throw Failure(At(path, line) + "a line of a page has at most " + std::to_string(kBoxCells) + " cells, this has " +
                    std::to_string(cells.size()));
    }
    for (char c : cells) {
      if (c != kBlankCell && !InFont(c)) {
        throw Failure(At(path, line) + "'" + std::string(1, c) +
                      "' is not in the big font (lower-case letters, digits and - . ! < > + only)");
      }
    }
    current->lines.push_back(cells);
    current->line_numbers.push_back(line);
  }
  for (int k = 0; k < kTextSlotCount; ++k) {
    if (!source.seen_slot[k]) throw Failure(path + ": slot " + std::to_string(k) + " is missing");
  }
  for (int g = 0; g < kGreetingCount; ++g) {
    if (!source.seen_greeting[g]) throw Failure(path + ": greeting " + std::to_string(g + 1) + " is missing");
  }
  return source;
}

bool Blank(const std::string& cells) { return cells.find_first_not_of(kBlankCell) == std::string::npos; }

void DropTrailingBlankLines(Section& section) {
  while (!section.lines.empty() && Blank(section.lines.back())) {
    section.lines.pop_back();
    section.line_numbers.pop_back();
  }
}

// The bytes that put every letter of the page where the boxes show it. A line step keeps the
// column, so the pen is moved on to the next line's first letter with blank cells; going left means
// going round through the right edge, which lowers the rest of the page by one pixel row.
std::vector<std::uint8_t> EncodePage(const Section& page) {
  std::vector<std::uint8_t> bytes;
  int column = 0;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    if (i > 0) bytes.push_back(kLineStepByte);
    const std::string& cells = page.lines[i];
    if (Blank(cells)) continue;
    const int first = static_cast<int>(cells.find_first_not_of(kBlankCell));
    const int last = static_cast<int>(cells.find_last_not_of(kBlankCell));
    const int moves = first >= column ? first - column : kCellsPerRow - column + first;
    bytes.insert(bytes.end(), static_cast<std::size_t>(moves), kBlankCell);
    bytes.insert(bytes.end(), cells.begin() + first, cells.begin() + last + 1);
    column = last + 1;
  }
  return bytes;
}

// Reads the bytes back as the text writer lays them out and checks that every letter lands in its
// box and that its glyph's pixels stay on the screen at every offset the sway can give it. Glyph
// pixels are placed by plain byte offsets, so a letter pushed past the left edge shows its pieces at
// the right edge one pixel row up, and one pushed past the right edge at the left edge one row down.
// Every letter that would leave the screen adds one line to `problems`.
void CheckPage(const Section& page, const std::vector<std::uint8_t>& bytes, const Font& font,
               const std::string& path, std::vector<std::string>& problems) {
  struct Letter {
    std::size_t line;
    int cell;
  };
  std::vector<Letter> expected;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    for (int c = 0; c < static_cast<int>(page.lines[i].size()); ++c) {
      if (page.lines[i][static_cast<std::size_t>(c)] != kBlankCell) expected.push_back({i, c});
    }
  }
  const std::set<Move> reach = page.swayed ? SwayReach() : std::set<Move>{Move{}};
  // The moves that take a glyph's pixels farthest left, right and down.
  Move to_left = *reach.begin(), to_right = to_left, down = to_left;
  for (const Move& m : reach) {
    if (m.columns < to_left.columns) to_left = m;
    if (m.columns > to_right.columns) to_right = m;
    if (m.rows > down.rows) down = m;
  }
  int pen = 0;
  std::size_t letter = 0;
  for (std::uint8_t byte : bytes) {
    if (byte == kLineStepByte) {
      pen += kLineStep;
      continue;
    }
    if (byte == kBlankCell) {
      pen += kCellStep;
      continue;
    }
    if (letter >= expected.size() || pen % kScreenWidth != expected[letter].cell * kCellStep) {
      throw Failure(At(path, page.line) + page.label + ": the layout went wrong (a fault of this tool)");
    }
    const Letter& where = expected[letter];
    const Move glyph = MoveOf(kGlyphFromPen + kJitter[letter % 3]);
    const int glyph_top = pen / kScreenWidth + glyph.rows;
    const int glyph_left = pen % kScreenWidth + glyph.columns;
    const GlyphInk& ink = font.ink[byte];
    const int leftmost = glyph_left + ink.left + to_left.columns;
    const int rightmost = glyph_left + ink.right + to_right.columns;
    const int lowest = glyph_top + ink.bottom + down.rows;
    const std::string what = At(path, page.line_numbers[where.line]) + page.label + ", row " +
                             std::to_string(where.line + 1) + ", letter '" + std::string(1, static_cast<char>(byte)) +
                             "' in cell " + std::to_string(where.cell + 1) + ": ";
    const std::string swayed = page.swayed ? "swayed " : "";
    if (leftmost < 0) {
      problems.push_back(what + swayed + std::to_string(-to_left.columns) + " columns left its pixels reach column " +
                         std::to_string(leftmost) + ", past the left edge: they would show at the right edge one row up");
    }
    if (rightmost >= kScreenWidth) {
      problems.push_back(what + swayed + std::to_string(to_right.columns) + " columns right its pixels reach column " +
                         std::to_string(rightmost) +
                         ", past the right edge: they would show at the left edge one row down");
    }
    if (lowest >= kScreenHeight) {
      problems.push_back(what + swayed + std::to_string(down.rows) + " rows down its pixels reach row " +
                         std::to_string(lowest) +
                         ", below the bottom of the screen (a page has room for nine or ten lines)");
    }
    pen += kCellStep;
    ++letter;
  }
  if (letter != expected.size()) {
    throw Failure(At(path, page.line) + page.label + ": the layout went wrong (a fault of this tool)");
  }
}

std::vector<std::uint8_t> EncodeGreeting(const Section& greeting, const std::string& path) {
  if (greeting.lines.size() > static_cast<std::size_t>(kTextRows)) {
    throw Failure(At(path, greeting.line) + greeting.label + " has more lines than the 25 of the text screen");
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < greeting.lines.size(); ++i) {
    const std::string& text = greeting.lines[i];
    const int line = greeting.line_numbers[i];
    // A line of all 80 columns would move the cursor down by itself, and the line break after it
    // would leave an empty line.
    if (text.size() >= static_cast<std::size_t>(kTextColumns)) {
      throw Failure(At(path, line) + "a greeting line has at most 79 characters, this has " +
                    std::to_string(text.size()));
    }
    for (char c : text) {
      if (c == static_cast<char>(retrace::kGreetingEnd)) {
        throw Failure(At(path, line) + "'$' would end the greeting there");
      }
      if (c < 0x20 || c > 0x7E) throw Failure(At(path, line) + "a greeting is printable ASCII only");
    }
    if (i > 0) bytes.insert(bytes.end(), {'\r', '\n'});
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

struct Block {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(retrace::kTextBlockBytes, 0);
  // Which text each byte belongs to, for the messages.
  std::vector<const Section*> owner = std::vector<const Section*>(retrace::kTextBlockBytes, nullptr);
};

void Place(Block& block, int offset, int room, const std::vector<std::uint8_t>& text, std::uint8_t end,
           std::uint8_t fill, const Section& section, const std::string& path) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (needed > room) {
    throw Failure(At(path, section.line) + section.label + " needs " + std::to_string(needed) +
                  " bytes with its end mark, its room has " + std::to_string(room));
  }
  for (int i = 0; i < room; ++i) {
    const auto at = static_cast<std::size_t>(offset + i);
    block.bytes[at] = i < needed - 1 ? text[static_cast<std::size_t>(i)] : i == needed - 1 ? end : fill;
    block.owner[at] = &section;
  }
}

Block BuildBlock(Source& source, const Font& font) {
  Block block;
  // Every letter that could leave the screen is reported at once, before anything else.
  std::vector<std::vector<std::uint8_t>> pages(kTextSlotCount);
  std::vector<std::string> off_screen;
  for (int k = 0; k < kTextSlotCount; ++k) {
    Section& page = source.slots[k];
    DropTrailingBlankLines(page);
    pages[k] = EncodePage(page);
    CheckPage(page, pages[k], font, source.path, off_screen);
  }
  if (!off_screen.empty()) {
    std::string all = off_screen.front();
    for (std::size_t i = 1; i < off_screen.size(); ++i) all += "\ntextblock: " + off_screen[i];
    throw Failure(all);
  }
  for (int k = 0; k < kTextSlotCount; ++k) {
    const Section& page = source.slots[k];
    int letters = 0;
    for (const std::string& cells : page.lines) {
      for (char c : cells) letters += c != kBlankCell ? 1 : 0;
    }
    if (page.max_letters >= 0 && letters > page.max_letters) {
      throw Failure(At(source.path, page.line) + page.label + " has " + std::to_string(letters) +
                    " letters, but only the first " + std::to_string(page.max_letters) + " ever appear");
    }
    const int room = k + 1 < kTextSlotCount ? retrace::kTextSlotBytes : retrace::kLastTextSlotBytes;
    Place(block, retrace::TextSlotOffset(k), room, pages[k], retrace::kTextEnd, retrace::kTextEnd, page,
          source.path);
  }
  for (int g = 0; g < kGreetingCount; ++g) {
    Section& greeting = source.greetings[g];
    DropTrailingBlankLines(greeting);
    Place(block, retrace::kGreetingOffsets[g], retrace::GreetingRoom(g), EncodeGreeting(greeting, source.path),
          retrace::kGreetingEnd, ' ', greeting, source.path);
  }
  return block;
}

std::vector<std::uint8_t> Scramble(const Block& block, const std::string& path) {
  std::vector<std::uint8_t> stored(retrace::kTextBlockBytes);
  for (std::size_t i = 0; i < static_cast<std::size_t>(retrace::kTextBlockEndOffset); ++i) {
    stored[i] = retrace::ScrambleTextByte(block.bytes[i]);
    // The show finds the end of the block by the first stored end mark after the first byte.
    if (i > 0 && stored[i] == retrace::kTextBlockEnd) {
      const Section& owner = *block.owner[i];
      throw Failure(At(path, owner.line) + owner.label + ": the character '" +
                    std::string(1, static_cast<char>(block.bytes[i])) +
                    "' cannot be stored: scrambled, it would be the block's end mark");
    }
  }
  stored[retrace::kTextBlockEndOffset] = retrace::kTextBlockEnd;
  return stored;
}

void WriteOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (const std::string failure = retrace::tools::ReplaceFile(path, bytes); !failure.empty()) throw Failure(failure);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 4) throw Failure("usage: textblock SOURCE SPRITE_SHEET OUTPUT");
    const Font font = ReadFont(argv[2]);
    Source source = ReadSource(argv[1]);
    const Block block = BuildBlock(source, font);
    WriteOutput(argv[3], Scramble(block, source.path));
  } catch (const std::runtime_error& failure) {
    std::fprintf(stderr, "textblock: %s\n", failure.what());
    return 1;
  }
  return 0;
}
