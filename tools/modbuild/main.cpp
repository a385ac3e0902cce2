// SPDX-License-Identifier: GPL-2.0-or-later
// modbuild: turns the readable song source into the embedded music module.
//
//   modbuild SONG OUTPUT [--report] [--samples DIR]
//
// --report prints what went into the module and when each song position plays; --samples writes every instrument's sample as a WAV
// file (at the rate the note C-4 plays it) for listening to the recipes one by one.
#include <cstdio>
#include <string>
#include <vector>

#include "output/replace_file.h"
#include "song.h"
#include "synth.h"
#include "timeline.h"
#include "uni_writer.h"

namespace {

using retrace::tools::ReplaceFile;

// What went wrong, naming the file, or "" when all is well.
std::string WriteSampleWav(const std::string& path, const modbuild::Sample& sample) {
  std::vector<std::uint8_t> wav;
  auto u16 = [&](std::uint32_t v) {
    wav.push_back(static_cast<std::uint8_t>(v));
    wav.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
  const auto rate = static_cast<std::uint32_t>(sample.rate_at_c4 + 0.5);
  const auto size = static_cast<std::uint32_t>(sample.pcm.size());
  tag("RIFF");
  u32(36 + size);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate);
  u16(1);
  u16(8);
  tag("data");
  u32(size);
  for (const std::int8_t v : sample.pcm) wav.push_back(static_cast<std::uint8_t>(v + 128));  // WAV 8-bit is unsigned
  return ReplaceFile(path, wav);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: modbuild SONG OUTPUT [--report] [--samples DIR]\n");
    return 2;
  }
  const std::string source = argv[1];
  const std::string output = argv[2];
  bool report = false;
  std::string samples_dir;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--report") {
      report = true;
    } else if (arg == "--samples" && i + 1 < argc) {
      samples_dir = argv[++i];
    } else {
      std::fprintf(stderr, "modbuild: bad argument '%s'\n", arg.c_str());
      return 2;
    }
  }
  try {
    const modbuild::Song song = modbuild::ReadSongFile(source);
    std::vector<modbuild::Sample> samples;
    for (const modbuild::Instrument& instrument : song.instruments) samples.push_back(modbuild::Synthesize(instrument));
    const modbuild::BuiltModule module = modbuild::WriteUni(song, samples);
    if (module.bytes.size() > modbuild::kModuleLimit) {
      std::fprintf(stderr, "modbuild: %s: the module takes %zu bytes, more than the %zu the frame buffer holds\n",
                   source.c_str(), module.bytes.size(), modbuild::kModuleLimit);
      return 1;
    }
    if (const std::string failure = ReplaceFile(output, module.bytes); !failure.empty()) {
      std::fprintf(stderr, "modbuild: %s\n", failure.c_str());
      return 1;
    }
    if (report) {
      std::printf("%zu bytes: %zu channels, %zu positions, %zu patterns, %zu tracks, %zu bytes of samples\n",
                  module.bytes.size(), song.channels.size(), song.order.size(), song.patterns.size(),
                  module.track_count, module.sample_bytes);
      for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        const modbuild::Tuning tuning = modbuild::TuningFor(samples[i].rate_at_c4);
        std::printf("  %-10s %-6s %6zu bytes  C-4 at %8.1f Hz  transpose %+d finetune %d\n",
                    song.instruments[i].name.c_str(), song.instruments[i].voice.c_str(), samples[i].pcm.size(),
                    samples[i].rate_at_c4, tuning.transpose, tuning.finetune);
      }
      // Where the positions start, in the show's refreshes (630 frames each), for the first minute
      // and a half: the show's sections and what the hidden part plays after them.
      std::printf("positions as played (refresh = 630 frames):\n");
      for (const modbuild::PositionStart& start : modbuild::PlayOrder(song, 90 * modbuild::kMixRate)) {
        const modbuild::Pattern& pattern = song.patterns[static_cast<std::size_t>(song.order[static_cast<std::size_t>(start.position)])];
        std::printf("  %3d %-10s refresh %8.2f  %6.2f s  tempo %d speed %d\n", start.position, pattern.name.c_str(),
                    static_cast<double>(start.frame) / 630.0, static_cast<double>(start.frame) / modbuild::kMixRate,
                    start.tempo, start.speed);
      }
    }
    if (!samples_dir.empty()) {
      for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        const std::string path = samples_dir + "/" + song.instruments[i].name + ".wav";
        if (const std::string failure = WriteSampleWav(path, samples[i]); !failure.empty()) {
          std::fprintf(stderr, "modbuild: %s\n", failure.c_str());
          return 1;
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modbuild: %s: %s\n", source.c_str(), e.what());
    return 1;
  }
  return 0;
}
