// SPDX-License-Identifier: GPL-2.0-or-later
// The music on its own: start-up's extract, start and delete on a fresh show state, with sound
// mixed on demand through the recorder's route, and the exit path's stop at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "support/sound.h"

struct MODULE;

namespace retrace::testing {

class MusicRig {
 public:
  // Plays the show's module, or `module` when given (it is put where the show's module sits
  // before start-up, so it takes the same way through the file). `before_start` runs while the
  // module file exists, between its writing and the music's start.
  explicit MusicRig(const std::vector<std::uint8_t>& module = {}, const std::function<void()>& before_start = {});
  ~MusicRig();
  MusicRig(const MusicRig&) = delete;
  MusicRig& operator=(const MusicRig&) = delete;

  bool playing() const;
  MODULE* module() const;
  // Mixes `frames` stereo frames, appending them to `out`, in blocks of `block` frames.
  void Render(std::size_t frames, std::vector<std::int16_t>& out, std::size_t block = 630);

 private:
  class Backend;
  Backend* backend_;
};

// The module modbuild makes of a song source.
std::vector<std::uint8_t> ModuleFromSource(const std::string& source);

// A one-channel module holding `instrument_recipe` (an "instrument ..." line of a song source) and
// one track of rows, e.g. "A-4 . . . ...": for checking an instrument on its own.
std::vector<std::uint8_t> SoloModule(const std::string& instrument_recipe, const std::string& rows, int tempo = 125);

// The instrument statement named `name` from the show's song source.
std::string ShowInstrumentRecipe(const std::string& name);

}  // namespace retrace::testing
