// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/sdl_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "platform/refresh_clock.h"
#include "platform/screen_image.h"
#include "platform/sdl/graphics_hardware.h"
#include "platform/sdl/scancodes.h"
#include "platform/sdl/x11_watch.h"

namespace retrace {

namespace {

std::atomic<bool> g_quit_requested{false};

// The window never gets smaller than one 4:3 picture of 320 pixels across.
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;

// How long the window thread sleeps when nothing happens; the show wakes it for every refresh.
constexpr int kIdleWaitMs = 100;

// Events handled in one turn of the window's loop at most, so that a flood of them never keeps it
// from the show's end or from drawing.
constexpr int kEventsPerTurn = 256;

// Through a renderer, the scaled picture is at most this many pixels across: as large as a 4K
// screen needs, and a window of 32767 pixels square still costs only tens of megabytes. Beyond it,
// the renderer enlarges the picture the rest of the way, smoothly.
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

// How to make one pixel of a window surface's format, or null for a format the scaler does not draw.
PackRgb PackFor(Uint32 format) {
  switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888:
      return PackArgb;
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888:
      return SDL_BYTEORDER == SDL_LIL_ENDIAN ? PackRgbaBytes : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

void SdlBackend::RequestQuit() {
  g_quit_requested.store(true);
  x11_watch::StopWaitingForMap();
}

SdlBackend::SdlBackend()
    : shown_(std::make_unique<ScreenState>()),
      taken_(std::make_unique<ScreenState>()),
      publishing_(std::make_unique<ScreenState>()),
      newest_(std::make_unique<ScreenState>()) {
  // Enough for hundreds of codes per refresh, so that typing never allocates.
  typed_.reserve(4096);
  text_pixels_.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
}

SdlBackend::~SdlBackend() {
  if (audio_device_ != 0) SDL_CloseAudioDevice(audio_device_);
  if (audio_opened_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    x11_watch::Withdraw();
    SDL_DestroyWindow(window_);
  }
  x11_watch::Settle();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::Open() {
  // The program takes the ending signals itself, so that they end the show through its restore steps.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
#if !defined(_WIN32)
  if (chosen == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    // No Wayland compositor to talk to: do not probe for one (that only prints noise).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  }
#endif
  x11_watch::Guard();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure_ = std::string("cannot open a display (") + SDL_GetError() + "); is DISPLAY or WAYLAND_DISPLAY set?";
    return false;
  }
  // With no display at all SDL falls back to drawing nowhere; a show nobody can see is a failure,
  // unless that driver was asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && (chosen == nullptr || driver != chosen)) {
    failure_ = "cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";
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
    failure_ = std::string("cannot open a window: ") + SDL_GetError();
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
  if (!ChooseRenderer()) return false;
  if (std::string failure; !wake_.Open(failure)) {
    failure_ = "cannot make the window's wake-up: " + failure;
    return false;
  }
  // Shown only now: choosing a renderer may replace the window underneath, and the window should
  // appear once, ready to draw. Watched before it can be seen: it may be destroyed from then on.
  display_fd_ = x11_watch::WatchWindow(window_);
  x11_watch::ShowWindow(window_);
  // The screen at power-on: the text screen, blank.
  BlankTextScreen(shown_->text);
  Draw(*shown_, nullptr);
  OpenAudio();
  clock_.Start();
  return true;
}

// A renderer the user named (SDL_RENDER_DRIVER) is used as named. Otherwise OpenGL where graphics
// hardware draws it, presenting in step with the monitor's vertical sync where there is one: no
// tearing, and since the show's clock runs on its own thread, a 60 Hz or 144 Hz monitor neither
// slows nor speeds it. Where OpenGL would be drawn by the processor, no renderer at all: the scaler
// draws into the window's own surface, and only the rows that changed go to the display.
bool SdlBackend::ChooseRenderer() {
  const char* named_driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool named = named_driver != nullptr;
  // SDL's software renderer draws into the window's framebuffer, which SDL would otherwise present
  // through OpenGL (loading it, to be drawn by the processor where there is no GPU).
  if (named && SDL_strcasecmp(named_driver, "software") == 0 &&
      SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (named || GraphicsHardwareLikely(window_)) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // The guess was wrong (a device, but no driver for it): the context says so, too late to keep
    // Mesa from being loaded, but not to keep it from drawing.
    if (renderer_ != nullptr && !named && DrawsWithoutGraphicsHardware(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (renderer_ == nullptr) {
    // SDL's own framebuffer for the window (X's shared memory images), not one through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    pack_ = surface != nullptr ? PackFor(surface->format->format) : nullptr;
    if (pack_ != nullptr) return true;
    pack_ = PackArgb;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    failure_ = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool SdlBackend::DisplayLost() const { return x11_watch::Lost(); }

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
  wanted.freq = static_cast<int>(kAudioRate);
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

std::int64_t SdlBackend::Now() const { return clock_.Now(); }

// --- The show's thread ------------------------------------------------------------------------------

std::uint32_t SdlBackend::BeginRefresh(std::uint32_t next, const Pc& pc, std::vector<std::uint8_t>& keys) {
  std::int64_t now = Now();
  const std::uint32_t begun = RefreshToBegin(next, now);
  missed_refreshes_ += begun - next;
  if (const std::int64_t due = RefreshStartNanos(next); now < due) {
    SleepUntil(due);
    now = Now();
  }
  // The retrace has come: what the ending refresh left in video memory goes to the window now.
  Publish(pc);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys.insert(keys.end(), typed_.begin(), typed_.end());
    typed_.clear();
  }
  if (observer_ != nullptr) observer_->RefreshBegun(next - 1, begun, now, pc, keys);
  if (window_closed_.load() || g_quit_requested.load() || DisplayLost()) throw QuitRequested{};
  return begun;
}

void SdlBackend::SleepUntil(std::int64_t due) { clock_.SleepUntil(due, g_quit_requested); }

void SdlBackend::Publish(const Pc& pc) {
  publishing_->CopyFrom(pc);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(publishing_, newest_);
    ++newest_serial_;
  }
  // One wake-up at a time: a window thread that is busy drawing finds the newest screen anyway.
  if (!wake_pending_.exchange(true)) Wake();
}

// Not SDL_PushEvent: that talks to the display server from this thread, and only the window's
// thread may.
void SdlBackend::Wake() { wake_.Signal(); }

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
  x11_watch::HoldOnLoss();
  while (!show_ended_.load()) {
    WaitForWork();
    HandleQueuedEvents();
    if (show_ended_.load()) break;
    // Destroyed by another client: the show ends as if the window had been closed, and there is
    // nothing left to draw into.
    const bool destroyed = x11_watch::WindowDestroyed();
    if (destroyed) window_closed_.store(true);
    TakeNewest();
    if ((fresh_ || redraw_) && !destroyed) {
      if (fresh_) std::swap(shown_, taken_);
      const bool drawn = Draw(*shown_, redraw_ ? nullptr : taken_.get());
      fresh_ = redraw_ = false;
      if (drawn && observer_ != nullptr) observer_->Presented(Now());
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
  if (wake_.Wait(display_fd_, kIdleWaitMs)) {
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (newest_serial_ == shown_serial_) return;
    shown_serial_ = newest_serial_;
    std::swap(taken_, newest_);
  }
  fresh_ = ScreenNeedsDrawing(shown_.get(), *taken_);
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
      const SDL_Scancode key = event.key.keysym.scancode;
      // Released already, when the window lost the keyboard.
      if (!pressed && !held_keys_[key]) break;
      held_keys_[key] = pressed;
      // Alt+Enter is also typed on the PC's keyboard: the show sees every key.
      std::lock_guard<std::mutex> lock(mutex_);
      AppendSetOneBytes(key, pressed, typed_);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      // SDL releases the keys it knows held as the focus goes; this is for any it did not.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys();
      break;
    case SDL_SYSWMEVENT:
      x11_watch::Notice(event);
      if (x11_watch::KeyboardTaken(event)) ReleaseHeldKeys();
      break;
    default:
      break;
  }
}

// A key that stayed held for the show would go on being held (F12 skipping to the show's end) until
// it is pressed and released again in this window.
void SdlBackend::ReleaseHeldKeys() {
  if (held_keys_.none()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t key = 0; key < held_keys_.size(); ++key) {
    if (held_keys_[key]) AppendSetOneBytes(static_cast<SDL_Scancode>(key), false, typed_);
  }
  held_keys_.reset();
}

void SdlBackend::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  redraw_ = true;
}

bool SdlBackend::Draw(const ScreenState& screen, const ScreenState* before) {
  SDL_Surface* surface = nullptr;
  int width = 0, height = 0;
  if (renderer_ == nullptr) {
    // Made again after the window's size changed. None where SDL cannot make one that large: then
    // nothing is drawn until the window is smaller.
    surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->pixels == nullptr) return false;
    width = surface->w;
    height = surface->h;
  } else if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
    return false;
  }
  const PictureBox box = FitPictureBox(width, height);
  PictureBox scaled = box;
  if (renderer_ != nullptr && (box.width > kMaxScaledSide || box.height > kMaxScaledSide)) {
    scaled = FitPictureBox(std::min(box.width, kMaxScaledSide), std::min(box.height, kMaxScaledSide));
  }
  if (scaled.width <= 0 || scaled.height <= 0) return false;
  bool whole = before == nullptr || surface != drawn_surface_ || width != drawn_width_ || height != drawn_height_;
  if (FitScaler(scaler_, screen.mode, scaled.width, scaled.height)) {
    // The window's surface is the X server's to read; a texture's pixels are read back here.
    scaler_->SetStreamedOutput(renderer_ == nullptr);
    whole = true;
  }
  drawn_surface_ = surface;
  drawn_width_ = width;
  drawn_height_ = height;
  RowSpan source_rows{0, scaler_->source_height()};
  if (!whole) {
    source_rows = ChangedRows(*before, screen);
    if (source_rows.Empty()) return false;
  }
  const auto colours = ScreenColours(screen, pack_);
  const std::uint8_t* indices = ScreenIndices(screen, text_pixels_);
  const std::ptrdiff_t source_pitch = ScreenPixelWidth(screen.mode);

  if (renderer_ == nullptr) {
    const std::ptrdiff_t pitch = surface->pitch;
    auto* origin = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + pitch * box.y +
                                                    std::ptrdiff_t{4} * box.x);
    if (whole) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      scaler_->Scale(indices, source_pitch, colours, origin, pitch);
      SDL_UpdateWindowSurface(window_);
      return true;
    }
    const RowSpan rows = scaler_->ScaleRows(indices, source_pitch, colours, origin, pitch, source_rows.first,
                                            source_rows.end);
    const SDL_Rect changed{box.x, box.y + rows.first, box.width, rows.end - rows.first};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    return true;
  }

  int texture_width = 0, texture_height = 0;
  if (texture_ != nullptr) SDL_QueryTexture(texture_, nullptr, nullptr, &texture_width, &texture_height);
  if (texture_ == nullptr || texture_width != scaled.width || texture_height != scaled.height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scaled.width,
                                 scaled.height);
    if (texture_ == nullptr) return false;
    // Shown at its own size, unless the cap made it smaller than the picture's place.
    SDL_SetTextureScaleMode(texture_, scaled == box ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    picture_pixels_.assign(static_cast<std::size_t>(scaled.width) * static_cast<std::size_t>(scaled.height), 0);
    source_rows = {0, scaler_->source_height()};
    whole = true;
  }
  const std::ptrdiff_t pitch = std::ptrdiff_t{4} * scaled.width;
  const RowSpan rows = scaler_->ScaleRows(indices, source_pitch, colours, picture_pixels_.data(), pitch,
                                          source_rows.first, source_rows.end);
  if (!rows.Empty()) {
    const SDL_Rect changed{0, rows.first, scaled.width, rows.end - rows.first};
    SDL_UpdateTexture(texture_, &changed, picture_pixels_.data() + static_cast<std::size_t>(rows.first) * scaled.width,
                      static_cast<int>(pitch));
  }
  const SDL_Rect place{box.x, box.y, box.width, box.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &place);
  SDL_RenderPresent(renderer_);
  return true;
}

}  // namespace retrace
