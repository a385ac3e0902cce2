// SPDX-License-Identifier: GPL-2.0-or-later
// The song as its readable source describes it: instruments as synthesis recipes, tracks of rows,
// patterns made of one track per channel, and the order the patterns play in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace modbuild {

// A fault in the source, with the line it was found on.
struct SongError : std::runtime_error {
  SongError(int line, const std::string& what);
  int line;
};

// Tracker note numbers: octave * 12 + semitone, C-0 = 0, C-4 = 48, A-4 = 57 (440 Hz).
inline constexpr int kNoteCount = 96;
inline constexpr int kDefaultNote = 48;

// One effect of a row, in the player's terms.
enum class EffectKind : std::uint8_t {
  SetVolume,     // 0..64
  Tempo,         // beats per minute, 32..255
  Speed,         // ticks per row, 1..31
  Vibrato,       // high nibble speed, low nibble depth
  Arpeggio,      // high nibble first step, low nibble second step (semitones)
  VolumeUp,      // added on every tick but the first, 1..15
  VolumeDown,    // taken off on every tick but the first, 1..15
  NoteCut,       // the volume drops to 0 at this tick of the row, 0..15
  NoteDelay,     // the note starts at this tick of the row, 1..15
  Portamento,    // glide to the row's note at this speed, 1..255
  Panning,       // the channel's panning from this row on, 0 left .. 255 right
  PositionJump,  // after this row, play goes on at the start of this song position
};

struct Effect {
  EffectKind kind;
  int value;
  bool operator==(const Effect&) const = default;
};

struct Cell {
  std::optional<int> note;        // tracker note number
  std::optional<int> instrument;  // index into Song::instruments; a note without one uses the track's
  std::vector<Effect> effects;
  bool operator==(const Cell&) const = default;
};

struct Track {
  std::string name;
  std::vector<Cell> rows;
};

struct Envelope {
  // (tick, volume 0..64) pairs with rising ticks, at most 12.
  std::vector<std::pair<int, int>> points;
};

struct Instrument {
  std::string name;
  std::string voice;                          // which synthesis recipe makes its sample
  std::map<std::string, std::string> params;  // the recipe's settings, as written
  int volume = 64;                            // the sample's own volume, 0..64
  Envelope envelope;
  int line = 0;
};

struct Pattern {
  std::string name;
  int rows = 0;             // every track of the pattern is this long
  std::vector<int> tracks;  // per channel, an index into Song::tracks
};

struct Song {
  std::string title;
  std::string comment;
  int speed = 6;
  int tempo = 125;
  int rows_per_bar = 16;
  std::vector<std::string> channels;
  std::vector<int> panning;  // per channel, 0 left .. 255 right
  std::vector<Instrument> instruments;
  std::vector<Track> tracks;
  std::vector<Pattern> patterns;
  std::vector<int> order;  // pattern indices, the song positions
};

// Whether an effect acts on the whole song (tempo, speed, where play goes) rather than its channel.
bool IsSongWide(EffectKind kind);

// Reads a song source; throws SongError on the first fault.
Song ParseSong(const std::string& text);
Song ReadSongFile(const std::string& path);

// "A-4" -> 57; nullopt when `text` is not a note name.
std::optional<int> ParseNoteName(const std::string& text);
std::string NoteName(int note);

// Looks up a recipe setting of `instrument`, with a default for an absent one.
double NumberParam(const Instrument& instrument, const std::string& key, double fallback);
std::string TextParam(const Instrument& instrument, const std::string& key, const std::string& fallback);
// The instrument's highest note (`highest=`), if it names one; a value that is no note is refused.
std::optional<int> HighestNote(const Instrument& instrument);

}  // namespace modbuild
