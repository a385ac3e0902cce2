// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/headless_backend.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/headless/quote.h"

namespace retrace {

namespace {

constexpr char kLogHeader[] = "refresh\tmode\tscene\tpresent\tcrc32\n";

// Opens the directory `path` is in and makes the fresh file for `path` there.
template <typename File, typename... More>
bool CreateBeside(const std::string& path, OutputDirectory& directory, File& file, std::string& failure,
                  const More&... more) {
  std::string folder, name;
  SplitPath(path, folder, name);
  if (!directory.Open(folder, Quote(path))) {
    failure = directory.failure();
    return false;
  }
  if (!file.Create(directory, name, path, more...)) {
    failure = file.failure();
    return false;
  }
  return true;
}

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
  if (options_.keep_records) records_.reserve(4096);
  if (audio_route() == AudioRoute::ShowThread) audio_block_.resize(kAudioFramesPerRefresh * 2);
  OpenOutputs();
  if (options_.progress && !failed()) progress_.Start();
}

void HeadlessBackend::OpenOutputs() {
  std::string failure;
  // The video first: it is the output that needs another program, the likeliest to be refused.
  if (!options_.video_path.empty() &&
      !CreateBeside(options_.video_path, video_directory_, video_, failure, options_.video)) {
    Note(failure);
    return;
  }
  if (!options_.frames_dir.empty() && !frames_.Open(options_.frames_dir, options_.frames_from, options_.frames_to)) {
    Note(frames_.failure());
    return;
  }
  if (!options_.wav_path.empty()) {
    if (!CreateBeside(options_.wav_path, wav_directory_, wav_, failure)) {
      Note(failure);
      return;
    }
  }
  if (!options_.log_path.empty()) {
    if (options_.log_path == "-") {
      log_.UseStandardOutput();
    } else if (!CreateBeside(options_.log_path, log_directory_, log_, failure, true, options_.end_fd)) {
      Note(failure);
      return;
    }
    log_.Write(kLogHeader, sizeof kLogHeader - 1);
  }
}

AudioRoute HeadlessBackend::audio_route() const {
  return options_.wav_path.empty() && options_.video_path.empty() ? AudioRoute::None : AudioRoute::ShowThread;
}

std::uint32_t HeadlessBackend::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  // The refresh that ends now showed what the screen holds at this moment.
  Record(next - 1, pc);
  if (!failure_.empty()) throw QuitRequested{};
  if (EndRequested()) throw QuitRequested{};
  if (options_.max_refreshes != 0 && refreshes_recorded_ >= options_.max_refreshes) throw QuitRequested{};
  if (first_refresh_taking_keys_ == 0 && pc.KeyboardHandlerInstalled()) first_refresh_taking_keys_ = next;
  if (const auto it = options_.keys.find(next); it != options_.keys.end()) {
    keys.insert(keys.end(), it->second.begin(), it->second.end());
  }
  return next;
}

void HeadlessBackend::Finish(const Pc& pc) {
  if (refreshes_recorded_ <= pc.refresh()) Record(pc.refresh(), pc);
  // Put in place even after a failure: what they hold is whole.
  frames_.Finish();
  NoteFailureOf(frames_);
  wav_.Commit();
  NoteFailureOf(wav_);
  log_.Commit();
  NoteFailureOf(log_);
  // A video ended by a signal is not finished: ffmpeg is ended and its file removed, rather than
  // having the user wait for a video they stopped.
  if (EndRequested()) {
    video_.Abandon();
  } else if (video_.is_open()) {
    progress_.Say("finishing the video");
    video_.Commit();
    NoteFailureOf(video_);
  }
  progress_.Stop();
}

void HeadlessBackend::AbandonVideo() { video_.Abandon(); }

bool HeadlessBackend::EndRequested() const {
  return options_.end_request != nullptr && options_.end_request->load(std::memory_order_relaxed) != 0;
}

void HeadlessBackend::Record(std::uint32_t refresh, const Pc& pc) {
  refreshes_recorded_ = refresh + 1;
  const bool writing = failure_.empty();
  if (writing && (wav_.is_open() || video_.is_open())) RenderAudioForRefresh();
  const bool wants_crc = log_.is_open() || options_.keep_records;
  const std::uint32_t crc = wants_crc ? crc_tracker_.Crc(pc) : 0;
  const char* scene = pc.scene_at_refresh_begin();
  if (options_.keep_records) records_.push_back({refresh, pc.mode(), scene, pc.presented(), crc});
  if (writing && log_.is_open()) WriteLogLine(refresh, pc, scene, crc);
  if (options_.capture.count(refresh) != 0) {
    captures_[refresh].CopyFrom(pc);
  }
  const bool chosen = refresh >= options_.frames_from && refresh <= options_.frames_to;
  if (writing && frames_.is_open() && chosen) frames_.Add(refresh, pc);
  if (writing && video_.is_open() && chosen) video_.AddRefresh(pc, audio_block_.data());
  // Each refresh reaches the files before the next is played, so that a failure or a signal
  // leaves every output holding the recording up to that moment.
  if (writing) {
    wav_.Flush();
    NoteFailureOf(wav_);
    log_.Flush();
    NoteFailureOf(log_);
    NoteFailureOf(frames_);
    NoteFailureOf(video_);
  }
  progress_.Refresh(refresh);
}

void HeadlessBackend::WriteLogLine(std::uint32_t refresh, const Pc& pc, const char* scene, std::uint32_t crc) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%u\t%s\t%s\t%d\t%08x\n", refresh, LogModeName(pc.mode()), scene,
                              pc.presented() ? 1 : 0, crc);
  log_.Write(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

void HeadlessBackend::RenderAudioForRefresh() {
  if (audio_source_ != nullptr) {
    audio_source_->Render(audio_block_.data(), kAudioFramesPerRefresh);
  } else {
    std::fill(audio_block_.begin(), audio_block_.end(), std::int16_t{0});
  }
  if (wav_.is_open()) wav_.AddRefresh(audio_block_.data());
}

void HeadlessBackend::Note(const std::string& failure) {
  if (failure_.empty()) failure_ = failure;
}

}  // namespace retrace
