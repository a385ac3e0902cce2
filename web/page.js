// SPDX-License-Identifier: GPL-2.0-or-later
// The show in a browser tab: a cover with the show's title picture, the show on a click, a tap or
// Enter (with its music where the browser gives sound), the picture in the page's 4:3 box, every
// key handed to the show but the browser's own, touch controls, and full screen. With ?record the
// page is the recorder instead, for tests:
//   ?record&date=YYYY-MM-DD&max=N&keys=REFRESH:HEX[.HEX...],...
// plays the show on a virtual clock and leaves the recorder's log in window.retraceRecording, or
// null and the recorder's reason in window.retraceRecordingError.
import { ShowClock } from './show-clock.js';
import { CanvasPicture } from './picture.js';
import { SoundOutput, kSoundRate } from './sound.js';

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const cover = document.getElementById('cover');
const again = document.getElementById('again');
const fullscreenButton = document.getElementById('fullscreen');
const controls = document.getElementById('controls');
const notice = document.getElementById('notice');
const announcer = document.getElementById('announce');

// What assistive technology is told when the page's state changes.
const kAnnouncements = {
  cover: 'The show is ready: press the start button.',
  starting: 'Starting the sound.',
  playing: 'The show is playing. Escape ends it, F12 held skips through its scenes.',
  ended: 'The show has ended.',
};

function setState(state) {
  document.body.dataset.state = state;
  if (kAnnouncements[state]) announcer.textContent = kAnnouncements[state];
}

// Why the show cannot play, on the page (index.html's retraceCannotPlay keeps the first reason).
function cannotPlay(text) {
  const escaped = text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);
  window.retraceCannotPlay(escaped.replace(/`([^`]*)`/g, '<code>$1</code>'));
}

const kRebuild = 'Build the page again (`scripts/build-web`) and serve the whole folder it makes (build-web/page).';

// The show compiled to WebAssembly, or null (and the page says why).
async function loadShow(page) {
  let createRetrace;
  try {
    ({ default: createRetrace } = await import('./retrace.js'));
  } catch (error) {
    cannotPlay(`The show's loader (retrace.js) did not load: ${error.message}. ${kRebuild}`);
    return null;
  }
  const wasmUrl = new URL('retrace.wasm', import.meta.url);
  let failure = null;
  // The WebAssembly is fetched and compiled here, not by the loader, so that a missing or damaged
  // file is said as such.
  async function instantiate(imports) {
    let response;
    try {
      response = await fetch(wasmUrl, { credentials: 'same-origin' });
    } catch (error) {
      throw new Error(`The show (retrace.wasm) could not be fetched: ${error.message}. Is the server still running?`);
    }
    if (!response.ok) {
      throw new Error(
        `The show (retrace.wasm) is missing from the page's folder: the server answered ${response.status} ` +
          `${response.statusText}. ${kRebuild}`,
      );
    }
    try {
      const bytes = await response.arrayBuffer();
      return await WebAssembly.instantiate(bytes, imports);
    } catch (error) {
      throw new Error(`The show (retrace.wasm) is damaged or not this page's: ${error.message}. ${kRebuild}`);
    }
  }
  const failed = new Promise((resolve) => (failure = resolve));
  const loading = createRetrace({
    retracePage: page,
    instantiateWasm(imports, receive) {
      instantiate(imports).then(
        ({ instance, module }) => receive(instance, module),
        (error) => failure(error.message),
      );
      return {};
    },
    onAbort: (what) => failure(`The show stopped on an error: ${what}`),
  });
  const loaded = await Promise.race([loading.then((module) => ({ module })), failed.then((why) => ({ why }))]);
  if (loaded.why) {
    cannotPlay(loaded.why);
    return null;
  }
  return loaded.module;
}

const clock = new ShowClock();
let module = null;
let picture = null;
let sound = null;
let drawRequest = 0;
let escapeLocked = false;
// Keys whose press the show was given and whose release it has not had yet.
const heldKeys = new Set();
// What the tests read: when the first picture was drawn, the show's progress, its sound.
const status = {
  firstPictureMs: null,
  sound: 'none',
  soundFailure: null,
  // How the last show's sound ended: the frames sent last ({ from, left, right }), the frame after
  // the last one sent and the frame playing when the output closed.
  soundEnd: null,
  // The show's pictures drawn into the canvas, and the time that took.
  drawn: { pictures: 0, totalMs: 0, longestMs: 0 },
  picture: () => (picture ? { kind: picture.kind, width: canvas.width, height: canvas.height, box: picture.box } : null),
  refresh: () => (module ? module._retrace_web_refresh() : 0),
  missedRefreshes: () => (module ? module._retrace_web_missed_refreshes() : 0),
  soundLevel: () => (sound ? sound.level() : 0),
  soundState: () => (sound ? sound.context.state : 'none'),
  escapeLocked: () => escapeLocked,
  heldKeys: () => [...heldKeys],
  // Whatever is still going: nothing once the show has ended.
  running: () => ({
    drawing: drawRequest !== 0,
    clockTimer: clock.timer !== null || clock.pending !== null,
    sound: sound !== null,
  }),
};
window.retracePage = status;

// --- The picture ----------------------------------------------------------------------------------

function drawCover() {
  picture.draw(true);
}

function drawShow() {
  const start = performance.now();
  // Drawn only when the show's screen or the canvas's size changed.
  if (picture.draw()) {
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

// A word on the page for a few seconds (and for assistive technology).
let noticeTimer = 0;
function showNotice(text, ms = 6000) {
  notice.textContent = text;
  notice.classList.add('shown');
  announcer.textContent = text;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => notice.classList.remove('shown'), ms);
}

// --- Full screen ----------------------------------------------------------------------------------

// Where the Fullscreen API is missing (a phone's browser may have none), there is no button for it.
const fullscreenAvailable =
  document.fullscreenEnabled === true && typeof document.documentElement.requestFullscreen === 'function';
fullscreenButton.hidden = !fullscreenAvailable;

function toggleFullscreen() {
  if (!fullscreenAvailable) return;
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

fullscreenButton.addEventListener('click', () => {
  fullscreenButton.blur();
  toggleFullscreen();
});

// While the show plays the button (and the pointer) fade after a while without a move.
let stillTimer = 0;
function pointerMoved() {
  document.body.classList.remove('still');
  clearTimeout(stillTimer);
  stillTimer = setTimeout(() => document.body.classList.add('still'), 2500);
}
window.addEventListener('pointermove', (event) => {
  if (event.pointerType === 'mouse') pointerMoved();
});

// --- Keys -----------------------------------------------------------------------------------------

// Keys that keep the browser's action (reload, zoom, full screen, closing the tab) and never reach
// the show: its user needs them, and the show has no use for them.
function isBrowsersKey(event) {
  if (event.code === 'F5' || event.code === 'F11') return true;
  if (!(event.ctrlKey || event.metaKey)) return false;
  return ['KeyR', 'Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0', 'KeyW', 'KeyT', 'KeyN',
    'KeyQ', 'Tab', 'PageUp', 'PageDown'].includes(event.code);
}

function keyEvent(event, pressed) {
  // Every other key belongs to the show while it plays and the page has the focus.
  if (document.body.dataset.state !== 'playing' || !document.hasFocus() || isBrowsersKey(event)) return;
  event.preventDefault();
  event.stopPropagation();
  if (event.code === 'Escape' && pressed && document.fullscreenElement && !escapeLocked) {
    // This ESC only leaves full screen, as the browser's own would (and its release is not the show's).
    document.exitFullscreen().catch(() => {});
    return;
  }
  if (pressed && event.code === 'Enter' && event.altKey && !event.repeat) toggleFullscreen();
  // Alt+Enter is typed on the PC's keyboard too: the show sees every key. A release is the show's
  // only if the press was.
  if (pressed || heldKeys.has(event.code)) sendKey(event.code, pressed);
}

// The key's name goes to the show through a buffer of its own: the show is suspended in its wait
// meanwhile, and ccall would take over the promise that the show's own call waits on.
let keyName = 0;
const kKeyNameBytes = 64;
function sendKey(code, pressed) {
  if (pressed) heldKeys.add(code);
  else heldKeys.delete(code);
  if (keyName === 0) keyName = module._malloc(kKeyNameBytes);
  const bytes = new TextEncoder().encode(code.slice(0, kKeyNameBytes - 1));
  module.HEAPU8.set(bytes, keyName);
  module.HEAPU8[keyName + bytes.length] = 0;
  module._retrace_web_key(keyName, pressed ? 1 : 0);
}

// The page no longer gets the keys' releases (another tab or window took the focus): every key
// held is let go, as a PC's keyboard would once its keys were up, so that nothing stays held.
function releaseHeldKeys() {
  if (document.body.dataset.state !== 'playing') return;
  for (const code of [...heldKeys]) sendKey(code, false);
  skipButton.setAttribute('aria-pressed', 'false');
}

window.addEventListener('keydown', (event) => keyEvent(event, true), { capture: true });
window.addEventListener('keyup', (event) => keyEvent(event, false), { capture: true });
window.addEventListener('blur', releaseHeldKeys);
window.addEventListener('pagehide', releaseHeldKeys);
document.addEventListener('visibilitychange', () => {
  if (document.hidden) releaseHeldKeys();
});

// --- Touch ----------------------------------------------------------------------------------------

// A tap on the picture shows the controls for a while: "end" ends the show as ESC does, "skip"
// skips scenes for as long as it is pressed, as F12 held does.
const endButton = controls.querySelector('[data-action="end"]');
const skipButton = controls.querySelector('[data-action="skip"]');
const kControlsShownMs = 4000;
let controlsTimer = 0;

function showControls() {
  controls.classList.add('shown');
  clearTimeout(controlsTimer);
  controlsTimer = setTimeout(() => {
    if (!heldKeys.has('F12')) controls.classList.remove('shown');
    else showControls();
  }, kControlsShownMs);
}

stage.addEventListener('pointerup', () => {
  if (document.body.dataset.state === 'playing') showControls();
});
endButton.addEventListener('click', () => {
  if (document.body.dataset.state !== 'playing') return;
  sendKey('Escape', true);
  sendKey('Escape', false);
});
skipButton.addEventListener('pointerdown', (event) => {
  if (document.body.dataset.state !== 'playing') return;
  event.preventDefault();
  skipButton.setPointerCapture?.(event.pointerId);
  skipButton.setAttribute('aria-pressed', 'true');
  if (!heldKeys.has('F12')) sendKey('F12', true);
  showControls();
});
for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) {
  skipButton.addEventListener(name, () => {
    skipButton.setAttribute('aria-pressed', 'false');
    if (heldKeys.has('F12') && document.body.dataset.state === 'playing') sendKey('F12', false);
  });
}
// A long press is the skip, not the browser's menu.
skipButton.addEventListener('contextmenu', (event) => event.preventDefault());

// --- The show -------------------------------------------------------------------------------------

async function play() {
  if (!['cover', 'ended'].includes(document.body.dataset.state)) return;
  setState('starting');
  heldKeys.clear();
  againPressed = false;
  // The sound starts first (a browser may take seconds to start its output), and the show's clock
  // with it, so that the two keep in step from the first refresh.
  const opening = SoundOutput.open(module);
  sound = await opening;
  status.sound = sound ? sound.kind : 'none';
  status.soundFailure = SoundOutput.lastFailure;
  picture.restart();
  clock.start(sound);
  setState('playing');
  if (!sound) showNotice(`No sound: ${SoundOutput.lastFailure}. The show plays silently.`);
  pointerMoved();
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
  heldKeys.clear();
  controls.classList.remove('shown');
  clearTimeout(noticeTimer);
  notice.classList.remove('shown');
  clearTimeout(stillTimer);
  document.body.classList.remove('still');
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  setState('ended');
  again.focus();
}

cover.addEventListener('click', play);
// A press that began during the show (a finger holding "skip" to the show's end) is no ask for
// another show when it lets go over "play again": only a press on the button itself, or its keys.
let againPressed = false;
again.addEventListener('pointerdown', () => (againPressed = true));
again.addEventListener('click', (event) => {
  const pressed = againPressed || event.detail === 0;
  againPressed = false;
  if (pressed) play();
});

// --- The recorder, for tests ----------------------------------------------------------------------

// The recorder's arguments as the page read them, each as bytes in the show's memory (no
// character lost on the way): [pointer, length], or [0, 0] for one not given.
function recorderArgument(value) {
  if (value === null) return [0, 0];
  const bytes = new TextEncoder().encode(value);
  const at = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, at);
  return [at, bytes.length];
}

function record(params) {
  setState('recording');
  const start = performance.now();
  const given = ['date', 'max', 'keys'].map((name) => recorderArgument(params.has(name) ? params.get(name) : null));
  let log = 0;
  let failure;
  try {
    log = module._retrace_web_record(...given.flat());
    failure = module.UTF8ToString(module._retrace_web_record_failure());
  } catch (error) {
    failure = `the recording stopped on an error: ${error.message ?? error}`;
  }
  for (const [at] of given) if (at !== 0) module._free(at);
  window.retraceRecording = log === 0 ? null : module.UTF8ToString(log);
  window.retraceRecordingError = log === 0 ? failure : null;
  window.retraceRecordingMs = performance.now() - start;
  if (log === 0) cannotPlay(`The recorder refused: ${failure}`);
  setState(log === 0 ? 'failed' : 'recorded');
}

// --- The page's start -----------------------------------------------------------------------------

// The page's side of the show's platform (src/platform/web).
const pageSide = {
  showClock: () => clock.now(),
  waitForShowTime: (due) => clock.waitForShowTime(due),
  soundSourceChanged: (playing) => sound?.feed(playing),
};

async function start() {
  // index.html has already said why, where the page cannot play at all.
  if (document.body.dataset.state === 'failed') return;
  module = await loadShow(pageSide);
  if (module === null) return;
  window.addEventListener('error', (event) => cannotPlay(`The show stopped on an error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) =>
    cannotPlay(`The show stopped on an error: ${event.reason?.message ?? event.reason}`),
  );
  const params = new URLSearchParams(location.search);
  if (params.has('record')) {
    record(params);
    return;
  }
  // ?renderer=webgl2 or 2d: that way of drawing whatever the browser's renderer (for tests).
  picture = new CanvasPicture(stage, canvas, module, params.get('renderer'));
  picture.onResize = () => {
    if (['cover', 'starting'].includes(document.body.dataset.state)) drawCover();
    else if (document.body.dataset.state === 'ended' && picture.drawsAtDevicePixels) drawShow();
  };
  setState('cover');
  drawCover();
  cover.focus();
  // The frame that puts the cover on the screen: milliseconds since the page's navigation began.
  requestAnimationFrame(() => (status.firstPictureMs = performance.now()));
}

await start();
