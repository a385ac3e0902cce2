// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's backend: a virtual clock that never sleeps, scripted keys, and capture of every
// refresh (log line, PNG frame, audio) as the viewer would have seen it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/frame_writer.h"
#include "platform/headless/output_file.h"
#include "platform/headless/progress.h"
#include "platform/headless/screen_crc.h"
#include "platform/headless/video_file.h"
#include "platform/headless/wav_file.h"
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
  // One line per refresh into this file ("-": standard output; a device or a FIFO is written
  // into as it is); none when empty.
  std::string log_path;
  // One PNG per refresh from `frames_from` to `frames_to` into this directory (made if missing).
  std::string frames_dir;
  // Those refreshes as a video with their sound, made by ffmpeg, into this file.
  std::string video_path;
  VideoFormat video;
  std::uint32_t frames_from = 0;
  std::uint32_t frames_to = UINT32_MAX;
  // Keep a record of every refresh in memory, and a capture of the refreshes named here.
  bool keep_records = false;
  std::set<std::uint32_t> capture;
  // Render the music into this WAV file, 1/70 s of audio per refresh.
  std::string wav_path;
  // The run ends (as a quit from outside) at the first refresh that finds this non-zero; a video
  // is then not finished.
  const std::atomic<int>* end_request = nullptr;
  // Readable once the run is to end from outside, for what waits before the show (a FIFO that
  // the log goes to, waiting for its reader); -1 for none.
  int end_fd = -1;
  // A line on standard error that says how far the recording is (for a terminal).
  bool progress = false;
};

// Every output is made when the backend is made (so a run can be refused before the show), written
// as the show goes, and put in place by Finish. The first output that fails ends the run at the
// refresh it failed in, and nothing more is written; what was written stays whole.
class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);

  std::uint32_t BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) override;
  void Finish(const Pc& pc) override;
  CalendarDate Today() override { return options_.date; }
  AudioRoute audio_route() const override;
  void SetAudioSource(AudioSource* source) override { audio_source_ = source; }

  const std::vector<RefreshRecord>& records() const { return records_; }
  const std::map<std::uint32_t, ScreenState>& captures() const { return captures_; }
  // Ends the video's encoder and removes its file: the recording is being ended from outside. Any
  // thread.
  void AbandonVideo();

  // The first output failure, naming the file and the reason; empty while every output is well.
  const std::string& failure() const { return failure_; }
  bool failed() const { return !failure_.empty(); }
  std::uint32_t refreshes_recorded() const { return refreshes_recorded_; }
  // The first refresh whose keys reached the show's keyboard handler (those of earlier refreshes
  // went to the system), or 0 while none has.
  std::uint32_t first_refresh_taking_keys() const { return first_refresh_taking_keys_; }

 private:
  void OpenOutputs();
  void Record(std::uint32_t refresh, const Pc& pc);
  void WriteLogLine(std::uint32_t refresh, const Pc& pc, const char* scene, std::uint32_t crc);
  void RenderAudioForRefresh();
  bool EndRequested() const;
  // Keeps `failure` if it is the first.
  void Note(const std::string& failure);
  template <typename File>
  void NoteFailureOf(const File& file) {
    if (file.failed()) Note(file.failure());
  }

  HeadlessOptions options_;
  std::vector<RefreshRecord> records_;
  std::map<std::uint32_t, ScreenState> captures_;
  std::uint32_t refreshes_recorded_ = 0;  // refreshes 0 .. refreshes_recorded_ - 1 are recorded
  std::uint32_t first_refresh_taking_keys_ = 0;
  std::string failure_;
  ScreenCrcTracker crc_tracker_;
  AudioSource* audio_source_ = nullptr;
  OutputDirectory log_directory_;
  OutputFile log_;
  OutputDirectory wav_directory_;
  WavFile wav_;
  FrameWriter frames_;
  OutputDirectory video_directory_;
  VideoFile video_;
  Progress progress_;
  std::vector<std::int16_t> audio_block_;
};

}  // namespace retrace
