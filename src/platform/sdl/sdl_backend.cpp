#include "platform/sdl/sdl_backend.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/screen_image.h"
#include "platform/sdl/scancodes.h"

namespace retrace {

namespace {

std::atomic<bool> g_quit_requested{false};

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kRefreshesPerSecond = 70;

std::int64_t NanosSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * kNanosPerSecond + (now.tv_nsec - start.tv_nsec);
}

std::int64_t RefreshStart(std::uint32_t refresh) {
  return static_cast<std::int64_t>(refresh) * kNanosPerSecond / kRefreshesPerSecond;
}

// The picture as a 4:3 CRT showed it: 320x200 pixels stretched to a 4:3 frame.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

}  // namespace

void SdlBackend::RequestQuit() { g_quit_requested.store(true); }

SdlBackend::~SdlBackend() {
  if (audio_device_ != 0) {
    SDL_CloseAudioDevice(audio_device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (text_ != nullptr) SDL_DestroyTexture(text_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::Open(std::string& error) {
  // The program handles SIGINT and SIGTERM itself so that they end the show through its restore steps.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    // No Wayland compositor to talk to: do not probe for one (that only prints noise).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a display (") + SDL_GetError() + "); is DISPLAY or WAYLAND_DISPLAY set?";
    return false;
  }
  // With no display at all SDL falls back to drawing nowhere; a show nobody can see is a failure,
  // unless that driver was asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && (chosen == nullptr || driver != chosen)) {
    error = "cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";
    return false;
  }
  // A window of whole 320x240 steps that fits comfortably on the desktop.
  int scale = 3;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    scale = 1;
    while (320 * (scale + 1) <= desktop.w * 9 / 10 && 240 * (scale + 1) <= desktop.h * 8 / 10) ++scale;
  }
  window_ = SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // The clock paces the show, not the monitor: no vertical sync on present.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  text_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kTextPixelWidth,
                            kTextPixelHeight);
  if (picture_ == nullptr || text_ == nullptr) {
    error = std::string("cannot create the screen texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(text_, SDL_ScaleModeNearest);
  pixels_.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  text_pixels_.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  OpenAudio();
  clock_gettime(CLOCK_MONOTONIC, &start_);
  return true;
}

// 44,100 Hz 16-bit stereo, the music's own format (SDL converts for the device if it must). With no
// device the show simply has no sound.
void SdlBackend::OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = FillAudio;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (audio_device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL SdlBackend::FillAudio(void* backend, Uint8* stream, int bytes) {
  auto* self = static_cast<SdlBackend*>(backend);
  if (self->audio_source_ != nullptr) {
    self->audio_source_->Render(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
  } else {
    SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
  }
}

void SdlBackend::SetAudioSource(AudioSource* source) {
  if (audio_device_ == 0) return;
  // SDL calls FillAudio holding the device's lock, so the swap waits for a call in progress.
  SDL_LockAudioDevice(audio_device_);
  audio_source_ = source;
  SDL_UnlockAudioDevice(audio_device_);
  SDL_PauseAudioDevice(audio_device_, source == nullptr ? 1 : 0);
}

std::uint32_t SdlBackend::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  // Show what the ending refresh held, then sleep until the next one is due.
  Show(pc);
  std::uint32_t begun = next;
  const std::int64_t due = RefreshStart(next);
  std::int64_t now = NanosSince(start_);
  if (now < due) {
    timespec wake{};
    const std::int64_t at = start_.tv_nsec + due;
    wake.tv_sec = start_.tv_sec + at / kNanosPerSecond;
    wake.tv_nsec = at % kNanosPerSecond;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
      if (g_quit_requested.load()) break;
    }
  } else {
    // Fell behind: the refreshes that went by while the main flow was busy are gone, as on the
    // real machine.
    const auto current = static_cast<std::uint32_t>(now * kRefreshesPerSecond / kNanosPerSecond);
    if (current > next) {
      missed_ += current - next;
      begun = current;
    }
  }
  PollEvents(keys);
  if (quit_ || g_quit_requested.load()) throw QuitRequested{};
  return begun;
}

void SdlBackend::Finish(const Pc& pc) { Show(pc); }

CalendarDate SdlBackend::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SdlBackend::PollEvents(std::vector<std::uint8_t>& keys) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool pressed = event.type == SDL_KEYDOWN;
        if (pressed && event.key.repeat == 0 && event.key.keysym.scancode == SDL_SCANCODE_RETURN &&
            (event.key.keysym.mod & KMOD_ALT) != 0) {
          ToggleFullscreen();
        }
        AppendSetOneBytes(event.key.keysym.scancode, pressed, keys);
        break;
      }
      default:
        break;
    }
  }
}

void SdlBackend::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

SDL_Rect SdlBackend::PictureRect() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_Rect rect{0, 0, width, height};
  if (width * kAspectHeight > height * kAspectWidth) {
    rect.w = height * kAspectWidth / kAspectHeight;
    rect.x = (width - rect.w) / 2;
  } else {
    rect.h = width * kAspectHeight / kAspectWidth;
    rect.y = (height - rect.h) / 2;
  }
  return rect;
}

bool SdlBackend::EnsureScaledTarget(int width, int height, int source_width, int source_height) {
  // Enlarge by whole numbers with nearest neighbour until the picture is at least as large as the
  // window's picture area; the last, fractional step to the window is smooth. Pixels stay crisp
  // without uneven rows.
  int sx = 1, sy = 1;
  while (source_width * sx < width) ++sx;
  while (source_height * sy < height) ++sy;
  const int w = source_width * sx, h = source_height * sy;
  if (scaled_ != nullptr && w == scaled_width_ && h == scaled_height_) return true;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (scaled_ == nullptr) return false;
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaled_width_ = w;
  scaled_height_ = h;
  return true;
}

void SdlBackend::Show(const Pc& pc) {
  SDL_Texture* source = nullptr;
  int source_width = 0, source_height = 0;
  if (pc.mode() == VideoMode::Mode13h) {
    std::uint32_t lut[256];
    const auto& dac = pc.dac();
    for (int i = 0; i < 256; ++i) {
      lut[i] = 0xFF000000u | (std::uint32_t{ScaleDacComponent(dac[3 * i])} << 16) |
               (std::uint32_t{ScaleDacComponent(dac[3 * i + 1])} << 8) | ScaleDacComponent(dac[3 * i + 2]);
    }
    const std::uint8_t* video = pc.video();
    for (std::size_t i = 0; i < kVideoBytes; ++i) pixels_[i] = lut[video[i]];
    SDL_UpdateTexture(picture_, nullptr, pixels_.data(), 320 * 4);
    source = picture_;
    source_width = 320;
    source_height = 200;
  } else {
    RenderTextScreen(pc.text(), text_pixels_.data());
    const auto& colours = TextColours();
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i) {
      lut[i] = 0xFF000000u | (std::uint32_t{colours[3 * i]} << 16) | (std::uint32_t{colours[3 * i + 1]} << 8) |
               colours[3 * i + 2];
    }
    for (std::size_t i = 0; i < text_pixels_.size(); ++i) pixels_[i] = lut[text_pixels_[i]];
    SDL_UpdateTexture(text_, nullptr, pixels_.data(), kTextPixelWidth * 4);
    source = text_;
    source_width = kTextPixelWidth;
    source_height = kTextPixelHeight;
  }
  const SDL_Rect rect = PictureRect();
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (EnsureScaledTarget(rect.w, rect.h, source_width, source_height)) {
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, source, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &rect);
  } else {
    SDL_RenderCopy(renderer_, source, nullptr, &rect);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace retrace
