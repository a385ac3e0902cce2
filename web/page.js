// The show in a browser tab: a cover with the show's title picture, the show on a click (with its
// music where the browser gives sound), the picture drawn at the screen's own pixels, every key
// handed to the show, and full screen. With ?record the page is the recorder instead, for tests:
//   ?record&date=YYYY-MM-DD&max=N&keys=REFRESH:HEX[.HEX...],...
// plays the show on a virtual clock and leaves the recorder's log in window.retraceRecording.
import createRetrace from './retrace.js';
import { SoundOutput, kSoundRate } from './sound.js';

const canvas = document.getElementById('screen');
const drawing = canvas.getContext('2d', { alpha: false });
const cover = document.getElementById('cover');
const again = document.getElementById('again');
const fullscreenButton = document.getElementById('fullscreen');

function setState(state) {
  document.body.dataset.state = state;
}

// The show's clock: milliseconds since the show started, not counting the time the tab spent
// hidden. While hidden it stands still, and so does the show waiting on it, and its sound.
class ShowClock {
  constructor() {
    this.origin = 0;
    this.hiddenSince = null;
    this.pending = null;
    this.timer = null;
    this.sound = null;
    // A message comes back at once, with no timer's minimum delay: the browser's turn when due.
    this.channel = new MessageChannel();
    this.channel.port1.onmessage = () => this.check();
    document.addEventListener('visibilitychange', () => this.visibilityChanged());
  }

  start(sound) {
    this.sound = sound;
    this.origin = performance.now();
    this.hiddenSince = document.hidden ? this.origin : null;
    if (this.hiddenSince !== null) sound?.suspend();
  }

  now() {
    return (this.hiddenSince ?? performance.now()) - this.origin;
  }

  // Resolves once the clock reaches `due` with the tab visible; always after the browser's turn.
  waitForShowTime(due) {
    return new Promise((resolve) => {
      this.pending = { due, resolve };
      this.channel.port2.postMessage(0);
    });
  }

  check() {
    clearTimeout(this.timer);
    this.timer = null;
    const pending = this.pending;
    if (pending === null || this.hiddenSince !== null) return;
    const left = pending.due - this.now();
    if (left > 0) {
      this.timer = setTimeout(() => this.check(), left);
      return;
    }
    this.pending = null;
    pending.resolve();
  }

  visibilityChanged() {
    if (document.hidden) {
      if (this.hiddenSince === null) this.hiddenSince = performance.now();
      this.sound?.suspend();
    } else if (this.hiddenSince !== null) {
      // The show goes on where it stopped: the clock's start moves by the hidden time.
      this.origin += performance.now() - this.hiddenSince;
      this.hiddenSince = null;
      this.sound?.resume();
      this.check();
    }
  }

  stop() {
    clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
    this.sound = null;
  }
}

const clock = new ShowClock();
let sound = null;
let drawRequest = 0;
let escapeLocked = false;
let swallowEscapeRelease = false;
// What the tests read: when the first picture was drawn, the show's progress, its sound.
const status = {
  firstPictureMs: null,
  sound: 'none',
  // How the last show's sound ended: the frames sent last ({ from, left, right }), the frame after
  // the last one sent and the frame playing when the output closed.
  soundEnd: null,
  // The show's pictures drawn into the canvas, and the time that took (scaling and putting).
  drawn: { pictures: 0, totalMs: 0, longestMs: 0 },
  refresh: () => (module ? module._retrace_web_refresh() : 0),
  missedRefreshes: () => (module ? module._retrace_web_missed_refreshes() : 0),
  soundLevel: () => (sound ? sound.level() : 0),
  soundState: () => (sound ? sound.context.state : 'none'),
  escapeLocked: () => escapeLocked,
  // Whatever is still going: nothing once the show has ended.
  running: () => ({
    drawing: drawRequest !== 0,
    clockTimer: clock.timer !== null || clock.pending !== null,
    sound: sound !== null,
  }),
};
window.retracePage = status;

// The page's side of the show's platform (src/platform/web).
const page = {
  showClock: () => clock.now(),
  waitForShowTime: (due) => clock.waitForShowTime(due),
  soundSourceChanged: (playing) => sound?.feed(playing),
};

let module = null;
module = await createRetrace({ retracePage: page });

// --- The picture ----------------------------------------------------------------------------------

// The canvas's size in device pixels, so the picture is scaled once, here, and never by the browser.
let devicePixels = null;
const resizes = new ResizeObserver((entries) => {
  const entry = entries[entries.length - 1];
  const box = entry.devicePixelContentBoxSize?.[0];
  devicePixels = box
    ? { width: box.inlineSize, height: box.blockSize }
    : {
        width: Math.round(entry.contentRect.width * devicePixelRatio),
        height: Math.round(entry.contentRect.height * devicePixelRatio),
      };
  if (document.body.dataset.state === 'cover') drawCover();
});

// Beyond this many pixels (2560x1440) scaling costs more than a refresh has on ordinary machines;
// a larger screen gets a canvas of this many pixels, which the browser enlarges the last bit.
const kMostCanvasPixels = 2560 * 1440;

function canvasSize() {
  const size = devicePixels ?? {
    width: Math.round(canvas.clientWidth * devicePixelRatio),
    height: Math.round(canvas.clientHeight * devicePixelRatio),
  };
  const shrink = Math.min(1, Math.sqrt(kMostCanvasPixels / Math.max(1, size.width * size.height)));
  return {
    width: Math.max(1, Math.floor(size.width * shrink)),
    height: Math.max(1, Math.floor(size.height * shrink)),
  };
}

function put(pointer, width, height) {
  if (pointer === 0) return false;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, pointer, width * height * 4);
  drawing.putImageData(new ImageData(pixels, width, height), 0, 0);
  return true;
}

function drawCover() {
  const { width, height } = canvasSize();
  put(module._retrace_web_cover(width, height), width, height);
}

function drawShow() {
  const { width, height } = canvasSize();
  const start = performance.now();
  // Drawn only when the show's screen or the canvas's size changed.
  if (put(module._retrace_web_picture(width, height), width, height)) {
    const took = performance.now() - start;
    status.drawn.pictures += 1;
    status.drawn.totalMs += took;
    status.drawn.longestMs = Math.max(status.drawn.longestMs, took);
  }
}

function drawEachFrame() {
  drawShow();
  drawRequest = requestAnimationFrame(drawEachFrame);
}

// --- Keys and full screen -------------------------------------------------------------------------

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  document.documentElement
    .requestFullscreen({ navigationUI: 'hide' })
    .then(() => {
      // In full screen a browser keeps ESC to leave it; where it lets the page have ESC, the show
      // gets it. (Elsewhere the first ESC leaves full screen and the next reaches the show.)
      if (!navigator.keyboard?.lock) return;
      navigator.keyboard.lock(['Escape']).then(
        () => (escapeLocked = document.fullscreenElement !== null),
        () => (escapeLocked = false),
      );
    })
    .catch(() => {});
}

document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) {
    escapeLocked = false;
    navigator.keyboard?.unlock?.();
  }
});

function keyEvent(event, pressed) {
  // Every key belongs to the show while it plays and the page has the focus.
  if (document.body.dataset.state !== 'playing' || !document.hasFocus()) return;
  event.preventDefault();
  event.stopPropagation();
  if (event.code === 'Escape' && document.fullscreenElement && !escapeLocked) {
    // This ESC only leaves full screen, as the browser's own would.
    if (pressed) {
      swallowEscapeRelease = true;
      document.exitFullscreen().catch(() => {});
    }
    return;
  }
  if (event.code === 'Escape' && !pressed && swallowEscapeRelease) {
    swallowEscapeRelease = false;
    return;
  }
  if (pressed && event.code === 'Enter' && event.altKey && !event.repeat) toggleFullscreen();
  // Alt+Enter is typed on the PC's keyboard too: the show sees every key.
  sendKey(event.code, pressed);
}

// The key's name goes to the show through a buffer of its own: the show is suspended in its wait
// meanwhile, and ccall would take over the promise that the show's own call waits on.
let keyName = 0;
const kKeyNameBytes = 64;
function sendKey(code, pressed) {
  if (keyName === 0) keyName = module._malloc(kKeyNameBytes);
  const bytes = new TextEncoder().encode(code.slice(0, kKeyNameBytes - 1));
  module.HEAPU8.set(bytes, keyName);
  module.HEAPU8[keyName + bytes.length] = 0;
  module._retrace_web_key(keyName, pressed ? 1 : 0);
}

window.addEventListener('keydown', (event) => keyEvent(event, true), { capture: true });
window.addEventListener('keyup', (event) => keyEvent(event, false), { capture: true });
fullscreenButton.addEventListener('click', () => {
  fullscreenButton.blur();
  toggleFullscreen();
});

// --- The show -------------------------------------------------------------------------------------

async function play() {
  if (!['cover', 'ended'].includes(document.body.dataset.state)) return;
  setState('starting');
  sound = await SoundOutput.open(module);
  status.sound = sound ? sound.kind : 'none';
  clock.start(sound);
  setState('playing');
  drawEachFrame();
  await module.ccall('retrace_web_play', 'number', ['number'], [sound ? 1 : 0], { async: true });
  // The show has ended: its last screen (the cleared text screen), and nothing left running.
  cancelAnimationFrame(drawRequest);
  drawRequest = 0;
  drawShow();
  clock.stop();
  const ended = sound;
  sound = null;
  if (ended) {
    await ended.finish();
    status.soundEnd = { ...ended.ended, ...ended.recentlySent(kSoundRate / 2) };
  }
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  setState('ended');
}

cover.addEventListener('click', play);
again.addEventListener('click', () => {
  again.blur();
  play();
});

// --- The recorder, for tests ----------------------------------------------------------------------

function record(params) {
  setState('recording');
  const today = new Date();
  let [year, month, day] = [today.getFullYear(), today.getMonth() + 1, today.getDate()];
  if (params.has('date')) [year, month, day] = params.get('date').split('-').map(Number);
  for (const entry of (params.get('keys') ?? '').split(',').filter((e) => e !== '')) {
    const [refresh, bytes] = entry.split(':');
    for (const byte of bytes.split('.')) module._retrace_web_record_key(Number(refresh), parseInt(byte, 16));
  }
  const start = performance.now();
  const log = module._retrace_web_record(year, month, day, Number(params.get('max') ?? 0));
  window.retraceRecording = log === 0 ? null : module.UTF8ToString(log);
  window.retraceRecordingMs = performance.now() - start;
  setState('recorded');
}

const params = new URLSearchParams(location.search);
if (params.has('record')) {
  record(params);
} else {
  try {
    resizes.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    resizes.observe(canvas);
  }
  setState('cover');
  drawCover();
  // The frame that puts the cover on the screen: milliseconds since the page's navigation began.
  requestAnimationFrame(() => (status.firstPictureMs = performance.now()));
}
