// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/music_rig.h"

#include <mikmod.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "assets/assets.h"
#include "control/show_state.h"
#include "display/display.h"
#include "music/module_file.h"
#include "music/music.h"
#include "song.h"
#include "synth.h"
#include "uni_writer.h"

namespace retrace::testing {

// Runs the show's music code without the show and mixes sound only when a test asks for it, and
// builds small modules to play that way. This backend remembers the AudioSource set on it, and
// MusicRig::Render pulls samples from that source on the caller's thread. The rig's constructor
// attaches the backend before starting the music, and its destructor stops the music before
// deleting the backend. ModuleFromSource turns song text into module bytes, and SoloModule writes
// such text around one instrument.
class MusicRig::Backend final : public retrace::Backend {
 public:
  std::uint32_t BeginRefresh(std::uint32_t next, const Pc&, std::vector<std::uint8_t>&) override { return next; }
  void Finish(const Pc&) override {}
  CalendarDate Today() override { return {1999, 6, 1}; }
  AudioRoute audio_route() const override { return AudioRoute::ShowThread; }
  void SetAudioSource(AudioSource* source) override { source_ = source; }
  AudioSource* source() const { return source_; }

 private:
  AudioSource* source_ = nullptr;
};

MusicRig::MusicRig(const std::vector<std::uint8_t>& module, const std::function<void()>& before_start)
    : backend_(new Backend) {
  ResetShowState();
  if (!module.empty()) {
    if (module.size() > assets::EmbeddedModuleSize) throw std::length_error("test module larger than the show's");
    // Cleared first, so that zeros and not earlier contents follow a module shorter than the
    // space.
    Display.FrameBuffer.fill(0);
    std::copy(module.begin(), module.end(), Display.FrameBuffer.begin());
  }
  ThePc().Attach(backend_);
  ThePc().SetMode(VideoMode::Mode13h);
  ExtractModule();
  if (before_start) before_start();
  StartMusic();
  DeleteTempFile();
}

MusicRig::~MusicRig() {
  StopMusic();
  ThePc().Detach();
  delete backend_;
}

bool MusicRig::playing() const { return backend_->source() != nullptr; }

MODULE* MusicRig::module() const { return Music.LoadedModule; }

void MusicRig::Render(std::size_t frames, std::vector<std::int16_t>& out, std::size_t block) {
  std::vector<std::int16_t> buffer(block * 2);
  while (frames > 0) {
    const std::size_t n = std::min(block, frames);
    // Needs a source, so playing() must hold. With blocks of 630, a call for 1500 frames mixes
    // 630, 630 and 240, and the last copies only the first 480 samples of the buffer.
    backend_->source()->Render(buffer.data(), n);
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n * 2));
    frames -= n;
  }
}

std::vector<std::uint8_t> SoloModule(const std::string& instrument_recipe, const std::string& rows, int tempo) {
  std::istringstream words(instrument_recipe);
  std::string keyword, name;
  // The recipe's second word is the instrument's name, which the track below needs to refer to it.
  words >> keyword >> name;
  std::istringstream tokens(rows);
  int count = 0;
  // The bar is made as long as the track: "A-4 . . ." counts 4 rows.
  for (std::string token; tokens >> token;) ++count;
  std::ostringstream song;
  song << "speed 6\ntempo " << tempo << "\nbar " << count << "\nchannels solo\n"
       << instrument_recipe << "\ntrack solo_track " << name << "\n  " << rows
       << "\npattern solo solo=solo_track\norder solo\n";
  return ModuleFromSource(song.str());
}

std::vector<std::uint8_t> ModuleFromSource(const std::string& source) {
  const modbuild::Song parsed = modbuild::ParseSong(source);
  std::vector<modbuild::Sample> samples;
  for (const auto& instrument : parsed.instruments) samples.push_back(modbuild::Synthesize(instrument));
  return modbuild::WriteUni(parsed, samples).bytes;
}

std::string ShowInstrumentRecipe(const std::string& name) {
  std::ifstream in(std::string(RETRACE_SOURCE_DIR) + "/assets/music/theme.song");
  std::string line, recipe;
  bool inside = false;
  while (std::getline(in, line)) {
    // An indented line belongs to the statement above it; a blank or unindented line ends that
    // statement.
    const bool continues = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // The space after the name keeps a search for bass from also finding bass2.
    if (!continues) inside = line.rfind("instrument " + name + " ", 0) == 0;
    if (inside) recipe += line + "\n";
  }
  if (recipe.empty()) throw std::runtime_error("no instrument " + name + " in the song");
  return recipe;
}

}  // namespace retrace::testing
