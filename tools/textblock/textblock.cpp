// Builds the show's text block from its readable source (assets/texts.txt): lays every text out at
// its offset, checks that it fits its room and the screen, and stores the block scrambled.
//
//   textblock SOURCE OUTPUT
//
// The source has one section per text, in any order; every section must be there once.
//
//   # a comment
//   [slot N]                      scene text slot N (0..15): lines of the page as boxes
//   [slot N, at most M letters]   the same, for a page that is typed: only M letters ever appear
//   |some words     |             one line of the page, 15 cells of 20 pixels between the bars
//   [greeting N]                  greeting N (1..4): the lines that follow, as the text screen shows them
//
// Every failure names the file, the line and what is wrong, and leaves no output behind.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/text_block_layout.h"
#include "scenes/text_page_layout.h"

namespace {

using retrace::kCellsPerRow;
using retrace::kCellStep;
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

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The screen as the text writer draws on it (scenes/text_page_layout.h). A letter in the 16th cell
// would run past the right edge into the next pixel row.
constexpr int kBoxCells = kCellsPerRow - 1;
constexpr char kLineStepByte = static_cast<char>(retrace::kTextLineStep);
constexpr char kBlankCell = static_cast<char>(retrace::kTextBlank);

// Whether the big font has a glyph for `c` (every other byte would be drawn as an "a").
bool InFont(char c) {
  if (c == kBlankCell || c == '\0') return false;
  for (const char* band : retrace::kFontBands) {
    if (std::strchr(band, c) != nullptr) return true;
  }
  return false;
}

struct Section {
  std::string label;  // "slot 3", "greeting 2"
  int line = 0;       // where its header is
  bool greeting = false;
  int max_letters = -1;  // for a typed page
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

std::string At(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

std::string RightTrimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  return text;
}

// "[slot 3]", "[slot 0, at most 80 letters]", "[greeting 2]"; false if the line is no header.
bool ParseHeader(const std::string& text, Source& source, int line, Section*& current) {
  if (text.empty() || text[0] != '[') return false;
  auto fail = [&](const std::string& why) { throw Failure(At(source.path, line) + why); };
  int number = -1, letters = -1;
  const bool greeting = std::sscanf(text.c_str(), "[greeting %d", &number) == 1;
  if (!greeting && std::sscanf(text.c_str(), "[slot %d, at most %d", &number, &letters) < 1) number = -1;
  const std::string canonical =
      greeting       ? "[greeting " + std::to_string(number) + "]"
      : letters >= 0 ? "[slot " + std::to_string(number) + ", at most " + std::to_string(letters) + " letters]"
                     : "[slot " + std::to_string(number) + "]";
  if (number < 0 || text != canonical) fail("expected [slot N], [slot N, at most M letters] or [greeting N]");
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
// box and that its glyph lies on the screen.
void CheckPage(const Section& page, const std::vector<std::uint8_t>& bytes, const std::string& path) {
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
    const int line_number = page.line_numbers[expected[letter].line];
    const int at = pen + kGlyphFromPen + kJitter[letter % 3];
    const int top = at >= 0 ? at / kScreenWidth : -((-at + kScreenWidth - 1) / kScreenWidth);
    const int left = at - top * kScreenWidth;
    if (left + kGlyphWidth > kScreenWidth) {
      throw Failure(At(path, line_number) + page.label + ": a letter runs past the right edge of the screen");
    }
    if (top + kGlyphHeight > kScreenHeight) {
      throw Failure(At(path, line_number) + page.label +
                    ": this line is below the bottom of the screen (a page has room for nine or ten lines)");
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

Block BuildBlock(Source& source) {
  Block block;
  for (int k = 0; k < kTextSlotCount; ++k) {
    Section& page = source.slots[k];
    DropTrailingBlankLines(page);
    const std::vector<std::uint8_t> bytes = EncodePage(page);
    CheckPage(page, bytes, source.path);
    int letters = 0;
    for (const std::string& cells : page.lines) {
      for (char c : cells) letters += c != kBlankCell ? 1 : 0;
    }
    if (page.max_letters >= 0 && letters > page.max_letters) {
      throw Failure(At(source.path, page.line) + page.label + " has " + std::to_string(letters) +
                    " letters, but only the first " + std::to_string(page.max_letters) + " ever appear");
    }
    const int room = k + 1 < kTextSlotCount ? retrace::kTextSlotBytes : retrace::kLastTextSlotBytes;
    Place(block, retrace::TextSlotOffset(k), room, bytes, retrace::kTextEnd, retrace::kTextEnd, page, source.path);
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
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure(path + ": cannot write: " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::remove(temporary.c_str());
      throw Failure(path + ": write failed");
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw Failure(path + ": cannot move into place: " + std::strerror(errno));
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 3) throw Failure("usage: textblock SOURCE OUTPUT");
    Source source = ReadSource(argv[1]);
    const Block block = BuildBlock(source);
    WriteOutput(argv[2], Scramble(block, source.path));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "textblock: %s\n", failure.what());
    return 1;
  }
  return 0;
}
