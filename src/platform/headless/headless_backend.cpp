#include "platform/headless/headless_backend.h"

#include <cstring>

#include "platform/headless/png_file.h"
#include "platform/screen_image.h"

namespace retrace {

namespace {

constexpr std::uint32_t kAudioRate = 44100;
constexpr std::uint32_t kAudioFramesPerRefresh = kAudioRate / 70;  // 630: one refresh of sound

void PutLe16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(std::uint8_t* at, std::uint32_t v) {
  PutLe16(at, v & 0xFFFF);
  PutLe16(at + 2, v >> 16);
}

void WavHeader(std::uint8_t (&header)[44], std::uint32_t frames) {
  const std::uint32_t data_bytes = frames * 4;
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, 36 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, 1);  // PCM
  PutLe16(header + 22, 2);  // stereo
  PutLe32(header + 24, kAudioRate);
  PutLe32(header + 28, kAudioRate * 4);
  PutLe16(header + 32, 4);
  PutLe16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, data_bytes);
}

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
  if (options_.keep_records) records_.reserve(4096);
  if (!options_.wav_path.empty()) {
    wav_ = std::fopen(options_.wav_path.c_str(), "wb");
    if (wav_ == nullptr) {
      output_ok_ = false;
    } else {
      std::uint8_t header[44];
      WavHeader(header, 0);
      if (std::fwrite(header, 1, sizeof header, wav_) != sizeof header) output_ok_ = false;
    }
    audio_block_.resize(kAudioFramesPerRefresh * 2);
  }
  if (options_.log != nullptr) std::fputs("refresh\tmode\tscene\tpresent\tcrc32\n", options_.log);
}

HeadlessBackend::~HeadlessBackend() { FinishWav(); }

AudioRoute HeadlessBackend::audio_route() const {
  return options_.wav_path.empty() ? AudioRoute::None : AudioRoute::Render;
}

std::uint32_t HeadlessBackend::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  // The refresh that ends now showed what the screen holds at this moment.
  Record(next - 1, pc);
  if (options_.max_refreshes != 0 && recorded_ >= options_.max_refreshes) throw QuitRequested{};
  if (const auto it = options_.keys.find(next); it != options_.keys.end()) {
    keys.insert(keys.end(), it->second.begin(), it->second.end());
  }
  return next;
}

void HeadlessBackend::Finish(const Pc& pc) {
  if (recorded_ <= pc.refresh()) Record(pc.refresh(), pc);
  FinishWav();
  if (options_.log != nullptr && std::fflush(options_.log) != 0) output_ok_ = false;
}

void HeadlessBackend::Record(std::uint32_t refresh, const Pc& pc) {
  recorded_ = refresh + 1;
  if (wav_ != nullptr) RenderAudioForRefresh();
  const bool wants_crc = options_.log != nullptr || options_.keep_records;
  const std::uint32_t crc = wants_crc ? ScreenCrc(pc) : 0;
  const char* scene = pc.scene_at_refresh_begin();
  if (options_.keep_records) records_.push_back({refresh, pc.mode(), scene, pc.presented(), crc});
  if (options_.log != nullptr) {
    if (std::fprintf(options_.log, "%u\t%s\t%s\t%d\t%08x\n", refresh, LogModeName(pc.mode()),
                     scene, pc.presented() ? 1 : 0, crc) < 0) {
      output_ok_ = false;
    }
  }
  if (options_.capture.count(refresh) != 0) {
    captures_[refresh].CopyFrom(pc);
  }
  if (!options_.frames_dir.empty() && refresh >= options_.frames_from && refresh <= options_.frames_to) {
    WriteFrame(refresh, pc);
  }
}

void HeadlessBackend::WriteFrame(std::uint32_t refresh, const Pc& pc) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06u.png", refresh);
  const std::string path = options_.frames_dir + name;
  bool ok = false;
  if (pc.mode() == VideoMode::Mode13h) {
    std::uint8_t palette[kDacBytes];
    for (std::size_t i = 0; i < kDacBytes; ++i) palette[i] = ScaleDacComponent(pc.dac()[i]);
    ok = WriteIndexedPng(path, 320, 200, pc.video(), palette, 256);
  } else {
    frame_pixels_.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(pc.text(), frame_pixels_.data());
    ok = WriteIndexedPng(path, kTextPixelWidth, kTextPixelHeight, frame_pixels_.data(), TextColours().data(), 16);
  }
  if (!ok) output_ok_ = false;
}

void HeadlessBackend::RenderAudioForRefresh() {
  if (audio_source_ != nullptr) {
    audio_source_->Render(audio_block_.data(), kAudioFramesPerRefresh);
  } else {
    std::fill(audio_block_.begin(), audio_block_.end(), std::int16_t{0});
  }
  // WAV samples are little-endian 16-bit.
  std::uint8_t bytes[kAudioFramesPerRefresh * 4];
  for (std::size_t i = 0; i < audio_block_.size(); ++i) {
    PutLe16(bytes + 2 * i, static_cast<std::uint16_t>(audio_block_[i]));
  }
  if (std::fwrite(bytes, 1, sizeof bytes, wav_) != sizeof bytes) output_ok_ = false;
  wav_frames_ += kAudioFramesPerRefresh;
}

void HeadlessBackend::FinishWav() {
  if (wav_ == nullptr) return;
  std::uint8_t header[44];
  WavHeader(header, wav_frames_);
  if (std::fseek(wav_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, wav_) != sizeof header) {
    output_ok_ = false;
  }
  if (std::fclose(wav_) != 0) output_ok_ = false;
  wav_ = nullptr;
}

}  // namespace retrace
