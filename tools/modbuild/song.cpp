// SPDX-License-Identifier: GPL-2.0-or-later
#include "song.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace modbuild {

// Turns the text of a song into a Song whose patterns, cells and order refer to tracks,
// instruments and patterns by index. SplitStatements cuts the text into words that remember their
// line, and one Parser takes the statements from top to bottom, each adding to the same song_ and
// name maps. A name must therefore be defined before it is used: instruments before the rows that
// play them, tracks before patterns, patterns before the order. Defaults and jump targets are
// settled last, when the whole order is known. The first fault ends the parse with an exception.
SongError::SongError(int at_line, const std::string& what)
    : std::runtime_error("line " + std::to_string(at_line) + ": " + what), line(at_line) {}

namespace {

// Two characters per semitone, so semitone s sits at 2 * s: F# is semitone 6 and starts at index
// 12. ParseNoteName and NoteName both index it this way, so each name must stay exactly two
// characters wide.
constexpr const char* kNoteLetters = "C-C#D-D#E-F-F#G-G#A-A#B-";

// One statement of the source: a keyword line and the indented lines that continue it.
struct Statement {
  // The keyword's line; faults of the statement as a whole are reported here, faults of a single
  // word mostly at that word's own line.
  int line = 0;
  std::vector<std::pair<int, std::string>> words;  // (line, word)
};

// Works line by line in two steps: cut the comment off, then split what is left into words. Quotes
// stay on quoted words, and Unquote takes them off later.
std::vector<Statement> SplitStatements(const std::string& text) {
  std::vector<Statement> statements;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so the numbers in error messages match the source,
    // starting from 1.
    ++number;
    // Comments run from a '#' that starts a word to the end of the line ("G#4" is a note).
    bool quoted = false;
    // Quotes are followed from the start of the line so that a '#' inside a text stays: in `title
    // "Take # 2"` it is kept, while `speed 6 # fast` is cut down to the setting.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
        line.erase(i);
        break;
      }
    }
    // Tested after the comment is cut, so a blank or comment-only line neither starts nor ends a
    // statement, and indented rows may go on below it. The '\r' lets blank lines with Windows line
    // ends count as blank too.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const bool continues = line[0] == ' ' || line[0] == '\t';
    if (!continues) {
      statements.push_back({number, {}});
    } else if (statements.empty()) {
      // Without this, the words below would be added to the back of an empty list.
      throw SongError(number, "an indented line must continue a statement");
    }
    // Words are separated by blanks; a quoted text is one word.
    std::size_t i = 0;
    while (i < line.size()) {
      if (std::isspace(static_cast<unsigned char>(line[i]))) {
        ++i;
        continue;
      }
      std::size_t end = i;
      if (line[i] == '"') {
        // The closing quote is looked for on this line alone, so a text cannot run on to the next
        // one, and there is no escape for a quote inside it.
        end = line.find('"', i + 1);
        if (end == std::string::npos) throw SongError(number, "unterminated text");
        ++end;
      } else {
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      }
      // Each word gets its own line number rather than the statement's, which lets a bad row deep
      // in a long track be reported where it stands.
      statements.back().words.emplace_back(number, line.substr(i, end - i));
      i = end;
    }
  }
  return statements;
}

// Accepts `text` only if the number uses all of it and lies in low..high, both included. A number
// too big for long comes back from strtol as the largest or smallest long, which the range check
// then refuses.
int ParseInt(const std::string& text, int line, const std::string& what, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) {
    throw SongError(line, what + " must be a whole number from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", found '" + text + "'");
  }
  return static_cast<int>(value);
}

// Reads exactly two characters, so the value fits a byte: "37" gives 0x37 = 55, with 3 in the high
// nibble and 7 in the low one. The sign check refuses text such as "-5", which strtol would take
// as a number.
int ParseHexByte(const std::string& text, int line, const std::string& what) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 16);
  if (text.size() != 2 || *end != '\0' || value < 0) {
    throw SongError(line, what + " takes two hex digits, found '" + text + "'");
  }
  return static_cast<int>(value);
}

std::string Unquote(const std::string& word, int line) {
  if (word.size() < 2 || word.front() != '"' || word.back() != '"') throw SongError(line, "quoted text expected");
  return word.substr(1, word.size() - 2);
}

// Splits at the first '=', so a value may hold more of them: "a=b=c" gives "a" and "b=c". Empty
// keys and values are refused, which is why an empty string can stand for "not set" when
// HighestNote looks up its parameter.
std::pair<std::string, std::string> SplitSetting(const std::string& word, int line) {
  const auto eq = word.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) {
    throw SongError(line, "setting 'key=value' expected, found '" + word + "'");
  }
  return {word.substr(0, eq), word.substr(eq + 1)};
}

// Reads comma-separated points: "0:64,10:32,40:0" gives three, falling from 64 to 0 over 40 ticks.
Envelope ParseEnvelope(const std::string& text, int line) {
  Envelope envelope;
  std::istringstream in(text);
  std::string point;
  while (std::getline(in, point, ',')) {
    const auto colon = point.find(':');
    if (colon == std::string::npos) throw SongError(line, "envelope point 'tick:volume' expected, found '" + point + "'");
    const int tick = ParseInt(point.substr(0, colon), line, "an envelope tick", 0, 32000);
    const int volume = ParseInt(point.substr(colon + 1), line, "an envelope volume", 0, 64);
    // Equal ticks are refused as well, so no two points share a tick and the distance between
    // neighbours is at least 1.
    if (!envelope.points.empty() && tick <= envelope.points.back().first) {
      throw SongError(line, "envelope ticks must rise");
    }
    envelope.points.emplace_back(tick, volume);
  }
  if (envelope.points.size() < 2 || envelope.points.size() > 12) {
    throw SongError(line, "an envelope has 2 to 12 points");
  }
  return envelope;
}

class Parser {
 public:
  Song Parse(const std::string& text) {
    for (const Statement& statement : SplitStatements(text)) Handle(statement);
    if (song_.channels.empty()) throw SongError(0, "no channels named");
    if (song_.order.empty()) throw SongError(0, "no order given");
    // Runs after all statements, when the number of channels is final; 128 is the middle of the
    // 0..255 range.
    if (song_.panning.empty()) song_.panning.assign(song_.channels.size(), 128);
    // Covers every jump read from a row, even in a track that no pattern uses. Positions count
    // from 0: with 8 positions, jump7 is the last one allowed.
    for (const auto& [line, position] : jumps_) {
      if (position >= static_cast<int>(song_.order.size())) {
        throw SongError(line, "a jump to position " + std::to_string(position) + " of a song of " +
                                  std::to_string(song_.order.size()) + " positions");
      }
    }
    return std::move(song_);
  }

 private:
  void Handle(const Statement& s) {
    const std::string& keyword = s.words[0].second;
    const auto count = s.words.size();
    // Bounds-checked access to the statement's words, so a missing argument becomes a SongError
    // instead of a read past the end. Word 0 is the keyword.
    auto word = [&](std::size_t i) -> const std::string& {
      if (i >= count) throw SongError(s.line, "'" + keyword + "' needs more words");
      return s.words[i].second;
    };
    if (keyword == "title" || keyword == "comment") {
      (keyword == "title" ? song_.title : song_.comment) = Unquote(word(1), s.line);
    } else if (keyword == "speed") {
      song_.speed = ParseInt(word(1), s.line, "the speed", 1, 31);
    } else if (keyword == "tempo") {
      song_.tempo = ParseInt(word(1), s.line, "the tempo", 32, 255);
    } else if (keyword == "bar") {
      // Takes effect for the tracks that follow, because ReadRows checks bar lines against the
      // value held at that moment.
      song_.rows_per_bar = ParseInt(word(1), s.line, "the rows of a bar", 1, 256);
    } else if (keyword == "channels") {
      if (!song_.tracks.empty()) throw SongError(s.line, "channels must be named before the tracks");
      for (std::size_t i = 1; i < count; ++i) song_.channels.push_back(word(i));
      if (song_.channels.empty() || song_.channels.size() > 32) throw SongError(s.line, "1 to 32 channels");
    } else if (keyword == "panning") {
      for (std::size_t i = 1; i < count; ++i) song_.panning.push_back(ParseInt(word(i), s.line, "a panning", 0, 255));
      // Compared with the channels known so far, so panning values have to come after the channels
      // they belong to.
      if (song_.panning.size() != song_.channels.size()) throw SongError(s.line, "one panning per channel");
    } else if (keyword == "instrument") {
      Instrument instrument;
      instrument.name = word(1);
      instrument.voice = word(2);
      instrument.line = s.line;
      for (std::size_t i = 3; i < count; ++i) {
        auto [key, value] = SplitSetting(word(i), s.words[i].first);
        if (key == "volume") {
          instrument.volume = ParseInt(value, s.words[i].first, "the volume", 0, 64);
        } else if (key == "envelope") {
          instrument.envelope = ParseEnvelope(value, s.words[i].first);
        } else {
          // Any other setting is kept as text without a check here. The synthesis recipe converts
          // it and tests its range when it asks for the key; a key given twice keeps the last
          // value.
          instrument.params[key] = value;
        }
      }
      // Tests whether an index was found, not its value, so the first instrument, at index 0,
      // counts as found too.
      if (FindInstrument(instrument.name)) throw SongError(s.line, "instrument '" + instrument.name + "' twice");
      song_.instruments.push_back(std::move(instrument));
    } else if (keyword == "track") {
      HandleTrack(s);
    } else if (keyword == "echo") {
      HandleEcho(s);
    } else if (keyword == "layer") {
      HandleLayer(s);
    } else if (keyword == "pattern") {
      HandlePattern(s);
    } else if (keyword == "order") {
      for (std::size_t i = 1; i < count; ++i) {
        const auto it = pattern_index_.find(word(i));
        if (it == pattern_index_.end()) throw SongError(s.words[i].first, "no pattern '" + word(i) + "'");
        // Stores the pattern's index, one entry per song position, so a pattern named twice plays
        // twice. Several order statements add up to one list.
        song_.order.push_back(it->second);
      }
      if (song_.order.empty() || song_.order.size() > 256) throw SongError(s.line, "1 to 256 song positions");
    } else {
      throw SongError(s.line, "unknown statement '" + keyword + "'");
    }
  }

  // Returns the position in song_.instruments, which stays valid because instruments are only ever
  // appended.
  std::optional<int> FindInstrument(const std::string& name) const {
    for (std::size_t i = 0; i < song_.instruments.size(); ++i) {
      if (song_.instruments[i].name == name) return static_cast<int>(i);
    }
    return std::nullopt;
  }

  // The common way in for written tracks, echoes, layers and silences, so they share one set of
  // names and one length limit. No stored track is empty, which HandleEcho and HandlePattern rely
  // on.
  void AddTrack(Track track, int line) {
    if (track_index_.count(track.name) != 0) throw SongError(line, "track '" + track.name + "' twice");
    if (track.rows.empty() || track.rows.size() > 256) {
      throw SongError(line, "track '" + track.name + "' has " + std::to_string(track.rows.size()) +
                                " rows; a pattern holds 1 to 256");
    }
    // The size before the push is the index the new track will get; the two lines must stay in
    // this order.
    track_index_[track.name] = static_cast<int>(song_.tracks.size());
    song_.tracks.push_back(std::move(track));
  }

  // track NAME [INSTRUMENT] followed by its rows; "( ... )xN" repeats what it encloses.
  void HandleTrack(const Statement& s) {
    if (s.words.size() < 2) throw SongError(s.line, "track needs a name");
    Track track;
    track.name = s.words[1].second;
    std::optional<int> instrument;
    std::size_t first = 2;
    // The second word counts as an instrument if it stands on the keyword's own line. A track
    // without one therefore has to start its rows on the next, indented line.
    if (s.words.size() > 2 && s.words[2].first == s.line) {
      instrument = FindInstrument(s.words[2].second);
      if (!instrument) throw SongError(s.line, "no instrument '" + s.words[2].second + "'");
      first = 3;
    }
    std::vector<std::pair<int, std::string>> body(s.words.begin() + static_cast<std::ptrdiff_t>(first), s.words.end());
    std::size_t at = 0;
    // `at` is a cursor into `body`, shared by all levels of the recursion, so that a group's
    // caller goes on where the group stopped.
    track.rows = ReadRows(body, at, instrument, false);
    if (at != body.size()) throw SongError(body[at].first, "')' without '('");
    AddTrack(std::move(track), s.line);
  }

  // Reads rows until the words run out or, inside a group, until a ")x" word, which it leaves
  // unread for the caller to take the count from. Groups may nest: "( x ( . )x3 )x2" gives 2 * (1
  // + 3) = 8 rows.
  std::vector<Cell> ReadRows(const std::vector<std::pair<int, std::string>>& body, std::size_t& at,
                             std::optional<int> instrument, bool in_group) {
    std::vector<Cell> rows;
    while (at < body.size()) {
      const auto& [line, token] = body[at];
      if (token == "(") {
        ++at;
        std::vector<Cell> group = ReadRows(body, at, instrument, true);
        // The nested call came back without meeting a closing word; the error names the line of
        // the opening bracket, still held in `line`.
        if (at >= body.size()) throw SongError(line, "'(' without ')'");
        const std::string& close = body[at].second;
        if (close.size() < 3 || close.substr(0, 2) != ")x") throw SongError(body[at].first, "')xN' expected");
        const int times = ParseInt(close.substr(2), body[at].first, "a repeat count", 1, 64);
        ++at;
        // The group was parsed once and its cells are copied, so a jump inside it is noted in
        // jumps_ a single time.
        for (int i = 0; i < times; ++i) rows.insert(rows.end(), group.begin(), group.end());
        continue;
      }
      if (token.size() >= 2 && token.substr(0, 2) == ")x") {
        if (!in_group) throw SongError(line, "')' without '('");
        return rows;
      }
      ++at;
      // A bar line adds no row. With 16 rows to a bar it may stand after 0, 16 or 32 rows, but not
      // after 20. Inside a group it is not checked, since `rows` there counts from the group's
      // start and not the track's.
      if (token == "|") {
        // Bar lines only check the count: they must fall on whole bars.
        if (!in_group && rows.size() % static_cast<std::size_t>(song_.rows_per_bar) != 0) {
          throw SongError(line, "bar line after " + std::to_string(rows.size()) + " rows");
        }
        continue;
      }
      rows.push_back(ParseCell(token, line, instrument));
    }
    return rows;
  }

  // A row: "." nothing, "^" silence, "x" the instrument's default note, or a note name such as
  // "A-4" or "C#5"; then ":"-separated changes such as "v40" (volume), "@pad" (instrument),
  // "t110" (tempo), "s3" (speed), "vib34", "arp37", "up4", "down8", "cut3", "delay2", "porta20",
  // "pan64" (panning), "jump9" (after this row, play goes on at song position 9).
  Cell ParseCell(const std::string& token, int line, std::optional<int> instrument) {
    std::vector<std::string> parts;
    std::istringstream in(token);
    std::string part;
    while (std::getline(in, part, ':')) parts.push_back(part);
    // Catches a row such as ":v40", which has changes but nothing in front of them; a change on
    // its own is written ".:v40".
    if (parts.empty() || parts[0].empty()) throw SongError(line, "empty row '" + token + "'");
    Cell cell;
    const std::string& head = parts[0];
    if (head == ".") {
    } else if (head == "^") {
      // Silence is stored as a cut at tick 0, so it counts as an effect, and a layer's "^"
      // replaces the row below it while "." does not.
      cell.effects.push_back({EffectKind::NoteCut, 0});
    } else if (head == "x") {
      cell.note = kDefaultNote;
    } else if (auto note = ParseNoteName(head)) {
      cell.note = *note;
    } else {
      throw SongError(line, "row '" + token + "' is not a note");
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      auto number_after = [&](std::size_t prefix, const std::string& what, int low, int high) {
        return ParseInt(p.substr(prefix), line, what, low, high);
      };
      // Matches at position 0 only. The tests below run in order, so "vib" must come before "v":
      // otherwise "vib34" would be read as a volume of "ib34" and refused.
      auto starts = [&](const char* prefix) { return p.rfind(prefix, 0) == 0; };
      if (starts("@")) {
        const auto found = FindInstrument(p.substr(1));
        if (!found) throw SongError(line, "no instrument '" + p.substr(1) + "'");
        cell.instrument = found;
      } else if (starts("vib")) {
        cell.effects.push_back({EffectKind::Vibrato, ParseHexByte(p.substr(3), line, "vib")});
      } else if (starts("arp")) {
        cell.effects.push_back({EffectKind::Arpeggio, ParseHexByte(p.substr(3), line, "arp")});
      } else if (starts("pan")) {
        cell.effects.push_back({EffectKind::Panning, number_after(3, "a panning", 0, 255)});
      } else if (starts("jump")) {
        const int position = number_after(4, "a song position", 0, 255);
        cell.effects.push_back({EffectKind::PositionJump, position});
        // The order is normally not known yet while tracks are read, so the target is noted with
        // its line and checked at the end of Parse.
        jumps_.emplace_back(line, position);
      } else if (starts("porta")) {
        cell.effects.push_back({EffectKind::Portamento, ParseHexByte(p.substr(5), line, "porta")});
      } else if (starts("delay")) {
        cell.effects.push_back({EffectKind::NoteDelay, number_after(5, "a note delay", 1, 15)});
      } else if (starts("down")) {
        cell.effects.push_back({EffectKind::VolumeDown, number_after(4, "a volume slide", 1, 15)});
      } else if (starts("up")) {
        cell.effects.push_back({EffectKind::VolumeUp, number_after(2, "a volume slide", 1, 15)});
      } else if (starts("cut")) {
        cell.effects.push_back({EffectKind::NoteCut, number_after(3, "a note cut", 0, 15)});
      } else if (starts("v")) {
        cell.effects.push_back({EffectKind::SetVolume, number_after(1, "a volume", 0, 64)});
      } else if (starts("t")) {
        cell.effects.push_back({EffectKind::Tempo, number_after(1, "a tempo", 32, 255)});
      } else if (starts("s")) {
        cell.effects.push_back({EffectKind::Speed, number_after(1, "a speed", 1, 31)});
      } else {
        throw SongError(line, "unknown change '" + p + "' in row '" + token + "'");
      }
    }
    // A row's own "@" instrument wins over the track's. After this step every cell with a note has
    // an instrument, and HandleEcho reads it without checking.
    if (cell.note && !cell.instrument) {
      if (!instrument) throw SongError(line, "note '" + token + "' in a track without an instrument");
      cell.instrument = instrument;
    }
    if (cell.note) {
      // An instrument built for notes up to `highest` keeps its partials audible only up to there.
      const Instrument& played = song_.instruments[static_cast<std::size_t>(*cell.instrument)];
      // Both bounds are note numbers, so a note equal to the highest is allowed. Instruments
      // without `highest=` are not limited here.
      if (const auto highest = HighestNote(played); highest && *cell.note > *highest) {
        throw SongError(line, "note '" + token + "' is above " + played.name + "'s highest note, " + NoteName(*highest));
      }
    }
    return cell;
  }

  int TrackIndex(int line, const std::string& name) const {
    const auto found = track_index_.find(name);
    if (found == track_index_.end()) throw SongError(line, "no track '" + name + "'");
    return found->second;
  }

  // The reference points into song_.tracks, and adding a track may move that storage; callers must
  // be done with it before they call AddTrack.
  const Track& FindTrack(const std::pair<int, std::string>& word) const {
    return song_.tracks[static_cast<std::size_t>(TrackIndex(word.first, word.second))];
  }

  // echo NAME SOURCE delay=ROWS volume=V [from=ROW]: SOURCE played ROWS later at volume V,
  // leaving out what SOURCE plays before ROW. The song-wide changes (tempo, speed, jumps) stay with
  // the source only.
  void HandleEcho(const Statement& s) {
    if (s.words.size() < 3) throw SongError(s.line, "echo needs a name and a source track");
    const Track& original = FindTrack(s.words[2]);
    const int length = static_cast<int>(original.rows.size());
    // -1 marks a setting not given; the ranges below start at 0 or above, so it cannot come from
    // the source.
    int delay = -1;
    int volume = -1;
    int from = 0;
    for (std::size_t i = 3; i < s.words.size(); ++i) {
      auto [key, value] = SplitSetting(s.words[i].second, s.words[i].first);
      if (key == "delay") {
        // The upper bound keeps at least the first source row inside the echo. For a track of one
        // row the max keeps the range valid, and the echo then stays empty.
        delay = ParseInt(value, s.line, "the echo delay", 1, std::max(1, length - 1));
      } else if (key == "volume") {
        volume = ParseInt(value, s.line, "the echo volume", 0, 64);
      } else if (key == "from") {
        from = ParseInt(value, s.line, "the echo's first row", 0, length - 1);
      } else {
        throw SongError(s.line, "unknown echo setting '" + key + "'");
      }
    }
    if (delay < 0 || volume < 0) throw SongError(s.line, "echo needs delay= and volume=");
    Track echo;
    echo.name = s.words[1].second;
    echo.rows.assign(original.rows.size(), Cell{});
    // The echo is as long as its source, so rows pushed past the end are dropped: with 64 rows and
    // a delay of 3, row 60 lands on 63 and row 61 is left out.
    for (std::size_t row = static_cast<std::size_t>(from); row + static_cast<std::size_t>(delay) < original.rows.size();
         ++row) {
      Cell cell = original.rows[row];
      // Copied along, a jump would take effect a second time `delay` rows later, and a tempo or
      // speed change would be set again there.
      std::erase_if(cell.effects, [](const Effect& e) { return IsSongWide(e.kind); });
      if (cell.note) {
        // A note without a volume of its own sounds at its instrument's volume, so that is the
        // level to scale. If the row sets volumes, the last one counts.
        int own = song_.instruments[static_cast<std::size_t>(*cell.instrument)].volume;
        for (const Effect& e : cell.effects) {
          if (e.kind == EffectKind::SetVolume) own = e.value;
        }
        std::erase_if(cell.effects, [](const Effect& e) { return e.kind == EffectKind::SetVolume; });
        // The old volumes are replaced by one scaled value. Adding 32 before dividing rounds to
        // nearest: volume 40 echoed at 20 gives (800 + 32) / 64 = 13, for an exact 12.5.
        cell.effects.insert(cell.effects.begin(), {EffectKind::SetVolume, (own * volume + 32) / 64});
      } else {
        // Without a note there is no starting level to set, so just the volume changes the row
        // already has are scaled.
        for (Effect& e : cell.effects) {
          if (e.kind == EffectKind::SetVolume) e.value = (e.value * volume + 32) / 64;
        }
      }
      echo.rows[row + static_cast<std::size_t>(delay)] = std::move(cell);
    }
    AddTrack(std::move(echo), s.line);
  }

  // layer NAME BASE TOP ...: BASE's rows, except where a later track has something in a row
  // (a note or a change), which takes that row. All are equally long.
  void HandleLayer(const Statement& s) {
    if (s.words.size() < 4) throw SongError(s.line, "layer needs a name and two tracks or more");
    Track layered;
    layered.name = s.words[1].second;
    // A copy, so the base track stays as it was and can be used elsewhere under its own name.
    layered.rows = FindTrack(s.words[2]).rows;
    for (std::size_t i = 3; i < s.words.size(); ++i) {
      const Track& top = FindTrack(s.words[i]);
      if (top.rows.size() != layered.rows.size()) {
        throw SongError(s.words[i].first, "track '" + top.name + "' is not as long as '" + s.words[2].second + "'");
      }
      for (std::size_t row = 0; row < top.rows.size(); ++row) {
        const Cell& cell = top.rows[row];
        // Cells are taken whole, not merged: a top row with just a volume change also removes the
        // note below it. Of several tops, the last one named wins.
        if (cell.note || !cell.effects.empty()) layered.rows[row] = cell;
      }
    }
    AddTrack(std::move(layered), s.line);
  }

  // pattern NAME channel=track ...; channels not named stay silent. The pattern is as long as its
  // tracks, which must all be equally long.
  void HandlePattern(const Statement& s) {
    if (s.words.size() < 3) throw SongError(s.line, "pattern needs a name and a track");
    Pattern pattern;
    pattern.name = s.words[1].second;
    // Channel and track pairs are collected first, because the silence for the other channels can
    // be made once the pattern's length is known.
    std::vector<std::pair<std::size_t, int>> named;
    for (std::size_t i = 2; i < s.words.size(); ++i) {
      auto [channel, track] = SplitSetting(s.words[i].second, s.words[i].first);
      const auto c = std::find(song_.channels.begin(), song_.channels.end(), channel);
      if (c == song_.channels.end()) throw SongError(s.words[i].first, "no channel '" + channel + "'");
      const int t = TrackIndex(s.words[i].first, track);
      const int rows = static_cast<int>(song_.tracks[static_cast<std::size_t>(t)].rows.size());
      // 0 means no length yet, which works because every stored track has at least one row.
      if (pattern.rows == 0) pattern.rows = rows;
      if (rows != pattern.rows) {
        throw SongError(s.words[i].first, "track '" + track + "' has " + std::to_string(rows) + " rows, not " +
                                              std::to_string(pattern.rows) + " as the pattern's first");
      }
      named.emplace_back(static_cast<std::size_t>(c - song_.channels.begin()), t);
    }
    // Every channel starts on silence and the named ones are then set over it, so a channel named
    // twice keeps its last track. EmptyTrack may add to song_.tracks, which is harmless here since
    // `named` holds indices.
    pattern.tracks.assign(song_.channels.size(), EmptyTrack(pattern.rows));
    for (const auto& [channel, track] : named) pattern.tracks[channel] = track;
    if (pattern_index_.count(pattern.name) != 0) throw SongError(s.line, "pattern '" + pattern.name + "' twice");
    pattern_index_[pattern.name] = static_cast<int>(song_.patterns.size());
    song_.patterns.push_back(std::move(pattern));
  }

  // Makes one shared silent track per length and finds it again by name. The name begins with '('
  // and contains blanks, while a source word with blanks begins with a quote, so no track in a
  // song can take it.
  int EmptyTrack(int rows) {
    std::string name = "(silence of ";
    name += std::to_string(rows);
    name += " rows)";
    if (const auto it = track_index_.find(name); it != track_index_.end()) return it->second;
    Track silence;
    silence.name = name;
    silence.rows.assign(static_cast<std::size_t>(rows), Cell{});
    AddTrack(std::move(silence), 0);
    return track_index_[name];
  }

  Song song_;
  std::vector<std::pair<int, int>> jumps_;  // (line, position), checked once the order is known
  // Name to index in song_.tracks, and below it the same for song_.patterns; each entry is made
  // together with its push and must stay in step with it.
  std::map<std::string, int> track_index_;
  std::map<std::string, int> pattern_index_;
};

}  // namespace

bool IsSongWide(EffectKind kind) {
  return kind == EffectKind::Tempo || kind == EffectKind::Speed || kind == EffectKind::PositionJump;
}

Song ParseSong(const std::string& text) { return Parser().Parse(text); }

// A file that cannot be opened gives a plain runtime_error, as there is no source line to name. An
// empty file gets as far as Parse and fails there for lack of channels.
Song ReadSongFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return ParseSong(text.str());
}

// Takes capital letters, sharps and octaves 0 to 7, so results run from 0 to 95. "C#5" is semitone
// 1 of octave 5: 5 * 12 + 1 = 61. Flats and lower case give nullopt.
std::optional<int> ParseNoteName(const std::string& text) {
  if (text.size() != 3 || text[2] < '0' || text[2] > '7') return std::nullopt;
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (text[0] == kNoteLetters[semitone * 2] && text[1] == kNoteLetters[semitone * 2 + 1]) {
      return (text[2] - '0') * 12 + semitone;
    }
  }
  return std::nullopt;
}

// Called for each note a track plays and again during synthesis. Here the value just has to be a
// note name; the comparison with the root is made in PitchedLimit.
std::optional<int> HighestNote(const Instrument& instrument) {
  const std::string name = TextParam(instrument, "highest", "");
  if (name.empty()) return std::nullopt;
  const auto highest = ParseNoteName(name);
  if (!highest) {
    throw SongError(instrument.line, "highest of '" + instrument.name + "' must name a note at or above its root");
  }
  return highest;
}

// The reverse of ParseNoteName for 0 to 95: 61 gives semitone 1 and octave 5, "C#5". The octave is
// a single digit, so larger notes do not fit this form.
std::string NoteName(int note) {
  const int semitone = note % 12;
  return std::string{kNoteLetters[semitone * 2], kNoteLetters[semitone * 2 + 1], static_cast<char>('0' + note / 12)};
}

// The whole text must be a number, so "12ms" is refused. A missing key returns `fallback`
// unchanged, and Required passes NaN to tell a missing setting from a given one.
double NumberParam(const Instrument& instrument, const std::string& key, double fallback) {
  const auto it = instrument.params.find(key);
  if (it == instrument.params.end()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(it->second.c_str(), &end);
  if (*end != '\0') throw SongError(instrument.line, key + " of '" + instrument.name + "' must be a number");
  return value;
}

std::string TextParam(const Instrument& instrument, const std::string& key, const std::string& fallback) {
  const auto it = instrument.params.find(key);
  return it == instrument.params.end() ? fallback : it->second;
}

}  // namespace modbuild
