// The recorder's backend: a virtual clock that never sleeps, scripted keys, and capture of every
// refresh (log line, PNG frame, audio) as the viewer would have seen it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace retrace {

struct RefreshRecord {
  std::uint32_t refresh = 0;
  VideoMode mode = VideoMode::Text3;
  const char* scene = "";
  bool present = false;
  std::uint32_t crc = 0;
};

struct HeadlessOptions {
  CalendarDate date;
  // Scan code bytes handed to the keyboard handler when the refresh begins.
  std::map<std::uint32_t, std::vector<std::uint8_t>> keys;
  // End the run (as a quit from outside) once this many refreshes are recorded; 0 for no limit.
  std::uint32_t max_refreshes = 0;
  FILE* log = nullptr;
  std::string frames_dir;
  std::uint32_t frames_from = 0;
  std::uint32_t frames_to = UINT32_MAX;
  // Keep a record of every refresh in memory, and a capture of the refreshes named here.
  bool keep_records = false;
  std::set<std::uint32_t> capture;
  // Render the music into this WAV file, 1/70 s of audio per refresh.
  std::string wav_path;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override;
  void Finish(const Pc& pc) override;
  CalendarDate Today() override { return options_.date; }
  AudioRoute audio_route() const override;
  void SetAudioSource(AudioSource* source) override { audio_source_ = source; }

  const std::vector<RefreshRecord>& records() const { return records_; }
  const std::map<std::uint32_t, ScreenState>& captures() const { return captures_; }
  // False once a frame, log line or audio block could not be written.
  bool output_ok() const { return output_ok_; }
  std::uint32_t refreshes_recorded() const { return recorded_; }

 private:
  void Record(std::uint32_t refresh, const Pc& pc);
  void WriteFrame(std::uint32_t refresh, const Pc& pc);
  void RenderAudioForRefresh();
  void FinishWav();

  HeadlessOptions options_;
  std::vector<RefreshRecord> records_;
  std::map<std::uint32_t, ScreenState> captures_;
  std::uint32_t recorded_ = 0;  // refreshes 0 .. recorded_ - 1 are recorded
  bool output_ok_ = true;
  AudioSource* audio_source_ = nullptr;
  FILE* wav_ = nullptr;
  std::uint32_t wav_frames_ = 0;
  std::vector<std::int16_t> audio_block_;
  std::vector<std::uint8_t> frame_pixels_;
};

}  // namespace retrace
