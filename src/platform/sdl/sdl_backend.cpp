#include "platform/sdl/sdl_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "platform/screen_image.h"
#include "platform/sdl/scancodes.h"
#include "platform/sdl/x11_watch.h"

namespace retrace {

namespace {

std::atomic<bool> g_quit_requested{false};

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kRefreshesPerSecond = 70;

// Refresh k begins at exactly k/70 s: the clock never drifts, however the wake-ups fall.
std::int64_t RefreshStart(std::uint32_t refresh) {
  return static_cast<std::int64_t>(refresh) * kNanosPerSecond / kRefreshesPerSecond;
}

// The picture as a 4:3 CRT showed it: 320x200 pixels stretched to a 4:3 frame, rows 20 % taller.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

// The window never gets smaller than one 4:3 picture of 320 pixels across.
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;

// How long the window thread sleeps when nothing happens; the show wakes it for every refresh.
constexpr int kIdleWaitMs = 100;

// Events handled in one turn of the window's loop at most, so that a flood of them never keeps it
// from the show's end or from drawing.
constexpr int kEventsPerTurn = 256;

// The picture is enlarged by whole numbers to at most this many pixels across and down: as large as
// a 4K screen needs, and a window of 32767 pixels square still costs only tens of megabytes. Beyond
// it, the last smooth step to the window enlarges a little more.
constexpr int kMaxScaledSide = 4096;

// Whether an OpenGL renderer is one of Mesa's software rasterisers (as under Xvfb or with no GPU
// driver). The renderer's context is current right after it is created.
bool DrawsWithoutGraphicsHardware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetStringFn = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
  if (name == nullptr) return false;
  const std::string renderer_name(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (renderer_name.find(software) != std::string::npos) return true;
  }
  return false;
}

std::uint32_t Argb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

}  // namespace

void SdlBackend::RequestQuit() { g_quit_requested.store(true); }

SdlBackend::SdlBackend() {
  // Enough for hundreds of codes per refresh, so that typing never allocates.
  typed_.reserve(4096);
  pixels_.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  text_pixels_.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
}

SdlBackend::~SdlBackend() {
  if (audio_device_ != 0) SDL_CloseAudioDevice(audio_device_);
  if (audio_opened_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (text_ != nullptr) SDL_DestroyTexture(text_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    x11_watch::Withdraw();
    SDL_DestroyWindow(window_);
  }
  x11_watch::Settle();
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
  x11_watch::Guard();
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
    while (kMinimumWidth * (scale + 1) <= desktop.w * 9 / 10 && kMinimumHeight * (scale + 1) <= desktop.h * 8 / 10) {
      ++scale;
    }
  }
  window_ = SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kMinimumWidth * scale,
                             kMinimumHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
  // The show's own icon, built in like its pictures; without it the desktop shows a generic one.
  if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<std::uint8_t*>(assets::WindowIcon), assets::kWindowIconSize, assets::kWindowIconSize, 32,
          4 * assets::kWindowIconSize, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  // Presenting waits for the monitor's vertical sync where there is one: no tearing, and since the
  // show's clock runs on its own thread, a 60 Hz or 144 Hz monitor neither slows nor speeds it.
  constexpr Uint32 kTargets = SDL_RENDERER_TARGETTEXTURE;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | kTargets);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | kTargets);
  // OpenGL drawn by the processor costs more than SDL's own drawing does; and the window's pixels
  // then go straight to the display rather than through that OpenGL again. A renderer the user
  // named (SDL_RENDER_DRIVER) is kept.
  if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && DrawsWithoutGraphicsHardware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | kTargets);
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
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    error = std::string("cannot make the window's wake-up: ") + std::strerror(errno);
    return false;
  }
  // Shown only now: choosing a renderer may replace the window underneath, and the window should
  // appear once, ready to draw.
  SDL_ShowWindow(window_);
  // The screen at power-on: the text screen, blank.
  BlankTextScreen(shown_.text);
  Draw(shown_);
  OpenAudio();
  clock_gettime(CLOCK_MONOTONIC, &start_);
  return true;
}

bool SdlBackend::display_lost() const { return x11_watch::Lost(); }

namespace {

// While it lives, standard error goes nowhere. The sound libraries under SDL print their own
// complaints on a machine without a sound card; the show's answer to that is silence, not a message.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

// 44,100 Hz 16-bit stereo, the music's own format (SDL converts for the device if it must). With no
// device the show simply has no sound. This runs before the show's thread starts, so nothing else
// has anything to say on standard error meanwhile.
void SdlBackend::OpenAudio() {
  const QuietStandardError quiet;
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
  audio_opened_ = audio_device_ != 0;
  if (!audio_opened_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL SdlBackend::FillAudio(void* backend, Uint8* stream, int bytes) {
  auto* self = static_cast<SdlBackend*>(backend);
  if (self->audio_source_ != nullptr) {
    self->audio_source_->Render(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
  } else {
    SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
  }
}

// Called on the show's thread (the music starts and stops there).
void SdlBackend::SetAudioSource(AudioSource* source) {
  if (audio_device_ == 0) return;
  // SDL calls FillAudio holding the device's lock, so the swap waits for a call in progress.
  SDL_LockAudioDevice(audio_device_);
  audio_source_ = source;
  SDL_UnlockAudioDevice(audio_device_);
  SDL_PauseAudioDevice(audio_device_, source == nullptr ? 1 : 0);
}

std::int64_t SdlBackend::Now() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start_.tv_sec) * kNanosPerSecond + (now.tv_nsec - start_.tv_nsec);
}

// --- The show's thread ------------------------------------------------------------------------------

std::uint32_t SdlBackend::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  std::uint32_t begun = next;
  const std::int64_t due = RefreshStart(next);
  std::int64_t now = Now();
  if (now < due) {
    SleepUntil(due);
    now = Now();
  } else {
    // Fell behind: the refreshes that went by while the main flow was busy are gone, as on the
    // real machine.
    const auto current = static_cast<std::uint32_t>(now * kRefreshesPerSecond / kNanosPerSecond);
    if (current > next) {
      missed_ += current - next;
      begun = current;
    }
  }
  // The retrace has come: what the ending refresh left in video memory goes to the window now.
  Publish(pc);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys.insert(keys.end(), typed_.begin(), typed_.end());
    typed_.clear();
  }
  if (observer_ != nullptr) observer_->RefreshBegun(next - 1, begun, now, pc, keys);
  if (window_closed_.load() || g_quit_requested.load() || display_lost()) throw QuitRequested{};
  return begun;
}

void SdlBackend::SleepUntil(std::int64_t due) {
  timespec wake{};
  const std::int64_t at = start_.tv_nsec + due;
  wake.tv_sec = start_.tv_sec + at / kNanosPerSecond;
  wake.tv_nsec = at % kNanosPerSecond;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    if (g_quit_requested.load()) return;
  }
}

void SdlBackend::Publish(const Pc& pc) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_.CopyFrom(pc);
    ++newest_serial_;
  }
  // One wake-up at a time: a window thread that is busy drawing finds the newest screen anyway.
  if (!wake_pending_.exchange(true)) Wake();
}

// Not SDL_PushEvent: that talks to the display server from this thread, and only the window's
// thread may.
void SdlBackend::Wake() {
  const std::uint64_t one = 1;
  // Can fail only when the counter is full, which leaves the window awake anyway.
  (void)!write(wake_fd_, &one, sizeof one);
}

void SdlBackend::Finish(const Pc& pc) {
  Publish(pc);
  if (observer_ != nullptr) observer_->ShowFinished(pc);
}

void SdlBackend::ShowEnded() {
  show_ended_.store(true);
  Wake();
  // The sound device's thread stops only at the end of the buffer it is waiting on (tens of
  // milliseconds); that runs here while the window's thread lets go of the window.
  if (audio_device_ != 0) {
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
  }
}

CalendarDate SdlBackend::Today() { return LocalCalendarDate(); }

// --- The window's thread ----------------------------------------------------------------------------

void SdlBackend::RunWindow() {
  // The show's thread runs now: a lost server from here on is the show's to end.
  display_fd_ = x11_watch::Watch(window_);
  while (!show_ended_.load()) {
    WaitForWork();
    HandleQueuedEvents();
    if (show_ended_.load()) break;
    // Destroyed by another client: the show ends as if the window had been closed, and there is
    // nothing left to draw into.
    const bool destroyed = x11_watch::WindowDestroyed();
    if (destroyed) window_closed_.store(true);
    TakeNewest();
    if (redraw_ && !destroyed) {
      redraw_ = false;
      Draw(shown_);
      if (observer_ != nullptr) observer_->Presented(Now());
    }
  }
}

// Until the display's connection has something, or the show's thread wakes this one (for a new
// screen, or because the show ended), or the idle time is up. With no connection to watch (not on an
// X server) the show's wake-ups with every refresh are when events are looked at.
void SdlBackend::WaitForWork() {
  // What drawing or the last turn's requests made the display's library read is taken off its queue
  // first: the connection would not say it is there.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
  pollfd waits[2] = {{wake_fd_, POLLIN, 0}, {display_fd_, POLLIN, 0}};
  const nfds_t count = display_fd_ >= 0 ? 2 : 1;
  if (poll(waits, count, kIdleWaitMs) > 0 && (waits[0].revents & POLLIN) != 0) {
    std::uint64_t wakes = 0;
    (void)!read(wake_fd_, &wakes, sizeof wakes);
    // Before the newest screen is taken: a screen published after that wakes this thread again.
    wake_pending_.store(false);
  }
}

// At most kEventsPerTurn events; the Alt+Enter presses among them make one fullscreen toggle or none,
// so that a storm of them costs one toggle per turn, and the show's end is looked at between turns.
void SdlBackend::HandleQueuedEvents() {
  SDL_PumpEvents();
  SDL_Event events[kEventsPerTurn];
  const int count = SDL_PeepEvents(events, kEventsPerTurn, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  toggle_pending_ = false;
  for (int i = 0; i < count; ++i) HandleEvent(events[i]);
  // Not for a show that is ending anyway: a toggle can keep this thread a tenth of a second.
  const bool ending = show_ended_.load() || window_closed_.load() || g_quit_requested.load();
  if (toggle_pending_ && !ending && !x11_watch::WindowDestroyed()) ToggleFullscreen();
}

void SdlBackend::TakeNewest() {
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (newest_serial_ != shown_serial_) {
      shown_serial_ = newest_serial_;
      drawing_ = newest_;
      fresh = true;
    }
  }
  // Many refreshes repeat the one before (pauses, held pictures); drawing them again changes nothing.
  if (fresh && !drawing_.SameAs(shown_)) {
    shown_ = drawing_;
    redraw_ = true;
  }
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      window_closed_.store(true);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool pressed = event.type == SDL_KEYDOWN;
      if (pressed && event.key.repeat == 0 && event.key.keysym.scancode == SDL_SCANCODE_RETURN &&
          (event.key.keysym.mod & KMOD_ALT) != 0) {
        toggle_pending_ = !toggle_pending_;
      }
      // Alt+Enter is also typed on the PC's keyboard: the show sees every key.
      std::lock_guard<std::mutex> lock(mutex_);
      AppendSetOneBytes(event.key.keysym.scancode, pressed, typed_);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      break;
    case SDL_SYSWMEVENT:
      x11_watch::Notice(event);
      break;
    default:
      break;
  }
}

void SdlBackend::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  redraw_ = true;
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
  sx = std::min(sx, std::max(1, kMaxScaledSide / source_width));
  sy = std::min(sy, std::max(1, kMaxScaledSide / source_height));
  const int w = source_width * sx, h = source_height * sy;
  if (scaled_ != nullptr && w == scaled_width_ && h == scaled_height_) return true;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  scaled_width_ = w;
  scaled_height_ = h;
  if (scaled_ == nullptr) return false;
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  return true;
}

void SdlBackend::Draw(const ScreenState& screen) {
  SDL_Texture* source = nullptr;
  int source_width = 0, source_height = 0;
  if (screen.mode == VideoMode::Mode13h) {
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
      lut[i] = Argb(ScaleDacComponent(screen.dac[3 * i]), ScaleDacComponent(screen.dac[3 * i + 1]),
                    ScaleDacComponent(screen.dac[3 * i + 2]));
    }
    for (std::size_t i = 0; i < kFrameBytes; ++i) pixels_[i] = lut[screen.video[i]];
    SDL_UpdateTexture(picture_, nullptr, pixels_.data(), 320 * 4);
    source = picture_;
    source_width = 320;
    source_height = 200;
  } else {
    RenderTextScreen(screen.text, text_pixels_.data());
    const auto& colours = TextColours();
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i) lut[i] = Argb(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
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
