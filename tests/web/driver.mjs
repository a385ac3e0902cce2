// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's side of the page's tests: serves the page on 127.0.0.1, drives Debian's Chromium or
// Firefox ESR through puppeteer-core (Chromium by its DevTools protocol, Firefox by WebDriver BiDi),
// and writes what it saw into an output folder for the test to check (tests/web/web_test.cpp):
// result.txt, one "key value..." line per fact, and screenshots.
//
//   node driver.mjs BROWSER[@SCALE] PAGE_DIR OUT_DIR SCENARIO [ARG...]
//
// With RENDERER=webgl2 (or 2d) in the environment the page draws that way, whatever the renderer.
// BROWSER is chromium or firefox; SCALE the screen's device pixels per CSS pixel (1.5 unless
// given), set as a real screen's would be (Chromium's --force-device-scale-factor, Firefox's
// layout.css.devPixelsPerPx), not emulated. The page is 960x600 CSS pixels.
//
// Scenarios:
//   record QUERY           the in-page recorder (?record&QUERY); its log in record.log
//   play R1,R2,...         a whole show: screenshots at those refreshes, then at its end
//   escape R               ESC pressed at refresh R; then "play again", and ESC again
//   stop R                 ESC pressed at refresh R, with sound: how the sound the page sent ended
//   f12 R                  F12 held from refresh R until the show ends, without any sound output
//   fullscreen lock|nolock the full screen button and Alt+Enter, ESC with and without keyboard lock
//   hidden R MS            the tab hidden at refresh R for MS milliseconds
//   busy R MS              the page's thread kept busy for MS milliseconds at refresh R
//   greeting YYYY-MM-DD R  the browser's date set to that day; a screenshot at refresh R
//   sound worklet|script-processor  the loudest sample the page's output played, soon after
//                          the start, through a worklet or (worklets taken away) a ScriptProcessor
//   cover                  the cover and when it was drawn
//   cost [silent]          a whole show's cost beside the reference page's and an idle loop's
//   keyboard               the show started by Enter on the cover, ended by ESC, again by Space
//   touch                  a phone: taps start the show, show the controls, skip and end it
//   focusloss R            F12 held from refresh R, then another tab in front and back again
//   failure WHAT           a page that cannot play: file (opened from a file), no-wasm (a browser
//                          without WebAssembly), missing-wasm, broken-wasm, missing-loader
//   silent                 a browser whose sound does not start: the wait, and what the page says
//   portrait               the cover at a phone's viewport, upright and across
//   nofullscreen           a browser without the Fullscreen API
//   browserkeys            the keys the browser keeps for itself, during the show
//   manners                the title, the canvas's label, the announcements, the fading button
import { appendFileSync, cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from '../../scripts/web-server.mjs';

const [browserSpec, pageDir, outDir, scenario, ...args] = process.argv.slice(2);
const [browserName, scaleText = '1.5'] = browserSpec.split('@');
// RENDERER=webgl2 or 2d: the page told to draw that way whatever the browser's renderer.
const kRenderer = process.env.RENDERER ?? '';
const kScale = Number(scaleText);
mkdirSync(outDir, { recursive: true });
const resultFile = join(outDir, 'result.txt');
writeFileSync(resultFile, '');
const note = (...fields) => appendFileSync(resultFile, fields.join(' ') + '\n');

// Debian's browser, or one named by CHROMIUM / FIREFOX or found on PATH.
function findBrowser(variable, names) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of ['/usr/bin', ...(process.env.PATH ?? '').split(delimiter)]) {
    for (const name of names) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error(`no ${names[0]} found (scripts/install-deps --tests installs it)`);
}

function launch() {
  if (browserName === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: findBrowser('FIREFOX', ['firefox-esr', 'firefox']),
      headless: true,
      defaultViewport: null,
      extraPrefsFirefox: { 'layout.css.devPixelsPerPx': String(kScale) },
    });
  }
  if (browserName !== 'chromium') throw new Error(`no such browser: ${browserName}`);
  return puppeteer.launch({
    executablePath: findBrowser('CHROMIUM', ['chromium', 'chromium-browser']),
    headless: true,
    defaultViewport: null,
    // Chromium's sandbox needs user namespaces that root is not given.
    args: [
      `--force-device-scale-factor=${kScale}`,
      // WebGL drawn on the processor, where a test asks the page for it (?renderer=webgl2).
      ...(kRenderer === 'webgl2' ? ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'] : []),
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
}

// CSS pixels; the device pixels per CSS pixel are the screen's own (0: no emulated factor).
const kViewport = { width: 960, height: 600, deviceScaleFactor: browserName === 'chromium' ? 0 : undefined };
const kShowTimeout = 120_000;

// The page as built, or a copy of it with its WebAssembly missing or damaged.
function servedPage() {
  if (scenario !== 'failure' || !['missing-wasm', 'broken-wasm', 'missing-loader'].includes(args[0])) return pageDir;
  const copy = join(outDir, 'page');
  rmSync(copy, { recursive: true, force: true });
  cpSync(pageDir, copy, { recursive: true });
  if (args[0] === 'missing-wasm') rmSync(join(copy, 'retrace.wasm'));
  if (args[0] === 'missing-loader') rmSync(join(copy, 'retrace.js'));
  if (args[0] === 'broken-wasm') writeFileSync(join(copy, 'retrace.wasm'), readFileSync(join(pageDir, 'retrace.wasm')).subarray(0, 5000));
  return copy;
}
const server = await serve(servedPage());
const origin = `http://127.0.0.1:${server.address().port}/`;
const base = kRenderer ? `${origin}?renderer=${kRenderer}` : origin;
const browser = await launch();

const page = await browser.newPage();
await page.setViewport(kViewport);
page.on('console', (message) => note('console', message.type(), JSON.stringify(message.text())));
page.on('pageerror', (error) => note('console', 'pageerror', JSON.stringify(error.message)));
page.on('requestfailed', (request) => note('console', 'requestfailed', JSON.stringify(request.url())));

const state = () => page.evaluate(() => document.body.dataset.state);
const refresh = () => page.evaluate(() => window.retracePage.refresh());
const waitForState = (wanted, timeout = kShowTimeout) =>
  page.waitForFunction((s) => document.body.dataset.state === s, { timeout, polling: 20 }, wanted);
const waitForRefresh = (r) =>
  page.waitForFunction((at) => window.retracePage.refresh() >= at, { timeout: kShowTimeout, polling: 5 }, r);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let shots = 0;
// The page's canvas as the screen shows it, and the refreshes begun before and after it was taken.
// The page's buttons are left out: the picture is what is compared.
async function shot(label) {
  const controls = await page.addStyleTag({ content: 'button, .label { visibility: hidden !important; }' });
  const before = await refresh();
  const file = `${label}-${++shots}.png`;
  await page.screenshot({ path: join(outDir, file) });
  const after = await refresh();
  await controls.evaluate((style) => style.remove());
  note('shot', label, file, before, after);
}

// Waits for the show to start playing (the sound may take up to 5 s to start first).
const waitForPlaying = () => waitForState('playing', 15_000);

async function openAndStart() {
  await page.goto(base, { waitUntil: 'load' });
  await waitForState('cover');
  await page.click('#cover');
  await waitForPlaying();
  note('sound', await page.evaluate(() => window.retracePage.sound));
}

async function noteLeftRunning() {
  const running = await page.evaluate(() => window.retracePage.running());
  note('running', running.drawing, running.clockTimer, running.sound);
}

// The processor time (in seconds) and memory (in bytes: each process's proportional share of what
// it has resident, so that pages shared between processes count once) of the browser's whole
// process tree, the time summed over every process seen since `seen` began (a process that ended
// keeps its last figures).
function browserCost(seen) {
  const parents = new Map();
  const stats = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      // utime and stime in clock ticks (100 a second on Linux).
      stats.set(Number(name), { cpu: (Number(fields[11]) + Number(fields[12])) / 100, pid: Number(name) });
    } catch {
      // Gone meanwhile.
    }
  }
  const root = browser.process().pid;
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === root) return true;
    return false;
  };
  let rss = 0;
  for (const [pid, figures] of stats) {
    if (!inTree(pid)) continue;
    seen.set(pid, figures.cpu);
    try {
      const pss = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      rss += pss ? Number(pss[1]) * 1024 : 0;
    } catch {
      // Gone meanwhile.
    }
  }
  let cpu = 0;
  for (const value of seen.values()) cpu += value;
  return { cpu, rss };
}

// Measures `run` (an async function): the share of one core the browser's process tree took, and
// its largest resident memory, sampled every half second.
async function measureCost(run) {
  const seen = new Map();
  const start = browserCost(seen).cpu;
  const began = Date.now();
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, browserCost(seen).rss)), 500);
  await run();
  clearInterval(sampler);
  const end = browserCost(seen);
  const seconds = (Date.now() - began) / 1000;
  return { percent: ((end.cpu - start) / seconds) * 100, peakMb: Math.max(peak, end.rss) / 1e6, seconds };
}

// The browser's floor, as the page's cost is judged against it: a page that only puts a 320x200
// picture into a canvas per present (57 a second, about as many as the show's pictures that
// change), scaled by the browser into the same 4:3 box as the page's.
const kReferencePage = `<!doctype html><html><body style="margin:0;background:#000;overflow:hidden">
<canvas width="320" height="200" style="position:fixed"></canvas><script>
const canvas = document.querySelector('canvas');
const box = () => {
  const w = Math.min(innerWidth, Math.floor(innerHeight * 4 / 3)), h = Math.floor(w * 3 / 4);
  Object.assign(canvas.style, { width: w + 'px', height: h + 'px', left: (innerWidth - w) / 2 + 'px', top: (innerHeight - h) / 2 + 'px' });
};
box();
const drawing = canvas.getContext('2d', { alpha: false });
const picture = new ImageData(320, 200);
let presents = 0;
const start = performance.now();
function frame(now) {
  const due = Math.floor((now - start) * 57 / 1000);
  if (due > presents) {
    presents = due;
    const p = picture.data;
    for (let i = 0; i < p.length; i += 4) { p[i] = (i + presents) & 255; p[i + 1] = presents & 255; p[i + 2] = 128; p[i + 3] = 255; }
    drawing.putImageData(picture, 0, 0);
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>`;

const scenarios = {
  // The page's cost over a whole show beside the reference page's and an idle animation loop's,
  // each for as long as the show took.
  async cost(without) {
    if (without === 'silent') {
      await page.evaluateOnNewDocument(() => {
        delete window.AudioContext;
      });
    }
    // The box the figures are for: 960x720 CSS pixels.
    const viewport = { ...kViewport, height: 720 };
    await page.setViewport(viewport);
    const show = await measureCost(async () => {
      await openAndStart();
      await waitForState('ended');
    });
    note('cost', 'page', show.percent.toFixed(1), show.peakMb.toFixed(0), show.seconds.toFixed(1),
      await page.evaluate(() => window.retracePage.drawn.pictures), await page.evaluate(() => window.retracePage.picture()?.kind));
    const blank = await browser.newPage();
    await page.close();
    await blank.setViewport(viewport);
    const reference = await measureCost(async () => {
      await blank.setContent(kReferencePage);
      await sleep(show.seconds * 1000);
    });
    note('cost', 'reference', reference.percent.toFixed(1), reference.peakMb.toFixed(0), reference.seconds.toFixed(1));
    const idle = await measureCost(async () => {
      await blank.setContent('<script>requestAnimationFrame(function f() { requestAnimationFrame(f); });</script>');
      await sleep(show.seconds * 1000);
    });
    note('cost', 'idle-loop', idle.percent.toFixed(1), idle.peakMb.toFixed(0), idle.seconds.toFixed(1));
  },

  async record(query) {
    await page.goto(`${origin}?record&${query}`, { waitUntil: 'load' });
    await page.waitForFunction(() => ['recorded', 'failed'].includes(document.body.dataset.state), {
      timeout: kShowTimeout,
      polling: 20,
    });
    const log = await page.evaluate(() => window.retraceRecording);
    if (log !== null) writeFileSync(join(outDir, 'record.log'), log);
    note('recorded', log !== null, await page.evaluate(() => window.retraceRecordingMs));
    const failure = await page.evaluate(() => window.retraceRecordingError);
    if (typeof failure === 'string') writeFileSync(join(outDir, 'record.error'), failure);
    note('state', await state());
  },

  async play(moments) {
    await openAndStart();
    const drawn = await page.evaluate(() => ({ ratio: devicePixelRatio, picture: window.retracePage.picture?.() }));
    note('device-pixel-ratio', drawn.ratio);
    if (drawn.picture) {
      const { kind, box } = drawn.picture;
      note('picture', kind, box.x, box.y, box.width, box.height);
    }
    for (const moment of moments.split(',').map(Number)) {
      await waitForRefresh(moment);
      await shot('moment');
    }
    await waitForState('ended');
    note('ended', await refresh());
    await shot('end');
    await noteLeftRunning();
    note('missed', await page.evaluate(() => window.retracePage.missedRefreshes()));
  },

  async escape(at) {
    await openAndStart();
    await waitForRefresh(Number(at));
    note('pressed', await refresh());
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
    note('ended', await refresh());
    await shot('end');
    await noteLeftRunning();
    // And once more, from the start.
    await page.click('#again');
    await waitForPlaying();
    await waitForRefresh(450);
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
    note('again', await refresh(), await page.evaluate(() => window.retracePage.sound));
    await noteLeftRunning();
  },

  async stop(at) {
    await openAndStart();
    await waitForRefresh(Number(at));
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
    // The last sound the page sent: how loud it was a little before its last sound, how loud its
    // last ten frames were, and whether the output played up to that last sound before it closed.
    const end = await page.evaluate(() => {
      const { from, left, right, played, sent } = window.retracePage.soundEnd ?? {};
      if (left === undefined) return null;
      const level = (a, b) => {
        let peak = 0;
        for (let i = Math.max(0, a); i < b; ++i) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
        return peak;
      };
      let last = left.length - 1;
      while (last >= 0 && left[last] === 0 && right[last] === 0) --last;
      return { before: level(last - 1500, last - 300), lastTen: level(last - 9, last + 1), lastSound: from + last,
               played, sent, silentAfter: left.length - 1 - last };
    });
    if (end === null) {
      note('sound-end', 'none');
      return;
    }
    note('sound-end', end.before, end.lastTen, end.lastSound, end.played, end.sent, end.silentAfter);
  },

  async f12(at) {
    // A browser that gives no sound: the show plays silently, with the same timing.
    await page.evaluateOnNewDocument(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    await openAndStart();
    await waitForRefresh(Number(at));
    note('pressed', await refresh());
    await page.keyboard.down('F12');
    // Held: the keyboard repeats the press, as a PC keyboard's typematic does.
    const deadline = Date.now() + kShowTimeout;
    while ((await state()) === 'playing' && Date.now() < deadline) {
      await sleep(33);
      await page.keyboard.down('F12');
    }
    await page.keyboard.up('F12');
    await waitForState('ended', 5_000);
    note('ended', await refresh());
  },

  async fullscreen(mode) {
    if (mode === 'nolock') {
      // A browser without the keyboard lock.
      await page.evaluateOnNewDocument(() => {
        Object.defineProperty(Navigator.prototype, 'keyboard', { get: () => undefined });
      });
    }
    await openAndStart();
    await waitForRefresh(100);
    await page.keyboard.down('AltLeft');
    await page.keyboard.press('Enter');
    await page.keyboard.up('AltLeft');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5_000 });
    note('fullscreen-by-alt-enter', true);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5_000 });
    note('left-by-button', true);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5_000 });
    if (mode === 'lock') await page.waitForFunction(() => window.retracePage.escapeLocked(), { timeout: 5_000 });
    note('escape-locked', await page.evaluate(() => window.retracePage.escapeLocked()));
    // Where the running scene answers ESC at once.
    await waitForRefresh(450);
    await page.keyboard.press('Escape');
    await sleep(2000);
    note('after-first-escape', await state(), await page.evaluate(() => document.fullscreenElement !== null));
    if ((await state()) === 'playing') {
      await page.keyboard.press('Escape');
      await waitForState('ended', 30_000);
      note('after-second-escape', await state());
    }
  },

  async hidden(at, ms) {
    await openAndStart();
    await waitForRefresh(Number(at));
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, { timeout: 5_000 });
    const hiddenAt = await refresh();
    await sleep(Number(ms));
    note('hidden', hiddenAt, await refresh(), await page.evaluate(() => window.retracePage.soundState()));
    await page.bringToFront();
    await page.waitForFunction(() => !document.hidden, { timeout: 5_000 });
    const shownAt = await refresh();
    const shownTime = Date.now();
    await sleep(1000);
    note('shown', shownAt, await refresh(), Date.now() - shownTime,
      await page.evaluate(() => window.retracePage.soundState()));
    await other.close();
  },

  async busy(at, ms) {
    await openAndStart();
    await waitForRefresh(Number(at));
    const busy = await page.evaluate((length) => {
      const before = window.retracePage.refresh();
      const end = performance.now() + length;
      while (performance.now() < end) {
        // The page's thread is taken: a slow machine's frame.
      }
      return before;
    }, Number(ms));
    // The first refresh after it, once the show had its turn again.
    await page.waitForFunction((b) => window.retracePage.refresh() > b, { timeout: 5_000, polling: 1 }, busy);
    const after = await refresh();
    const start = Date.now();
    await sleep(1000);
    note('busy', busy, after, await refresh(), Date.now() - start);
    note('missed', await page.evaluate(() => window.retracePage.missedRefreshes()));
  },

  async greeting(date, at) {
    await page.evaluateOnNewDocument((day) => {
      // The browser's local date is that day, at this time of day; the clock runs on.
      const RealDate = Date;
      const [y, m, d] = day.split('-').map(Number);
      const now = new RealDate();
      const offset =
        new RealDate(y, m - 1, d, now.getHours(), now.getMinutes(), now.getSeconds()).getTime() - now.getTime();
      window.Date = class extends RealDate {
        constructor(...values) {
          super(...(values.length > 0 ? values : [RealDate.now() + offset]));
        }
        static now() {
          return RealDate.now() + offset;
        }
      };
    }, date);
    await openAndStart();
    await waitForRefresh(Number(at));
    await shot('greeting');
  },

  async sound(output) {
    if (output === 'script-processor') {
      // A browser without audio worklets (as on a page served from an insecure origin).
      await page.evaluateOnNewDocument(() => {
        Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
      });
    }
    await openAndStart();
    await waitForRefresh(140);
    let loudest = 0;
    for (let i = 0; i < 20; ++i) {
      loudest = Math.max(loudest, await page.evaluate(() => window.retracePage.soundLevel()));
      await sleep(50);
    }
    note('level', loudest);
  },

  async keyboard() {
    await page.goto(base, { waitUntil: 'load' });
    await waitForState('cover');
    note('focus-on-cover', await page.evaluate(() => document.activeElement?.id ?? ''));
    await page.keyboard.press('Enter');
    await waitForPlaying();
    note('started-by', 'Enter');
    await waitForRefresh(450);
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
    note('focus-when-ended', await page.evaluate(() => document.activeElement?.id ?? ''));
    await page.keyboard.press('Space');
    await waitForPlaying();
    note('started-by', 'Space');
    await waitForRefresh(450);
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
    note('ended-again', true);
  },

  async touch() {
    // A phone's screen, held across: touch only, no mouse.
    await page.setViewport({ width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: kViewport.deviceScaleFactor });
    await page.goto(base, { waitUntil: 'load' });
    await waitForState('cover');
    await page.touchscreen.tap(422, 195);
    await waitForPlaying();
    note('started-by', 'tap');
    await waitForRefresh(300);
    const visible = (selector) =>
      page.evaluate((s) => {
        const element = document.querySelector(s);
        return element !== null && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
      }, selector);
    note('controls-before-tap', await visible('[data-action="end"]'), await visible('[data-action="skip"]'));
    await page.touchscreen.tap(422, 120);
    note('controls-after-tap', await visible('[data-action="end"]'), await visible('[data-action="skip"]'));
    note('names', ...(await page.evaluate(() =>
      ['end', 'skip'].map((a) => JSON.stringify(document.querySelector(`[data-action="${a}"]`)?.getAttribute('aria-label') ?? '')))));
    // Skip held: the scenes run through, and the show ends, as with F12 held.
    const skip = await page.evaluate(() => {
      const r = document.querySelector('[data-action="skip"]').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    const pressedAt = await refresh();
    await page.touchscreen.touchStart(skip.x, skip.y);
    const deadline = Date.now() + 30_000;
    while ((await state()) === 'playing' && Date.now() < deadline) await sleep(50);
    await page.touchscreen.touchEnd();
    note('skipped', pressedAt, await refresh(), await state());
    // Again, and ended by the end control.
    const again = await page.evaluate(() => {
      const r = document.getElementById('again').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.touchscreen.tap(again.x, again.y);
    await waitForPlaying();
    await waitForRefresh(450);
    await page.touchscreen.tap(422, 120);
    const end = await page.evaluate(() => {
      const r = document.querySelector('[data-action="end"]').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    const endAt = await refresh();
    await page.touchscreen.tap(end.x, end.y);
    await waitForState('ended', 30_000);
    note('ended', endAt, await refresh());
  },

  async focusloss(at) {
    await page.evaluateOnNewDocument(() => {
      delete window.AudioContext;
    });
    await openAndStart();
    await waitForRefresh(Number(at));
    await page.keyboard.down('F12');
    await sleep(100);
    note('pressed', await refresh());
    // Another tab in front: the page loses the focus, and the release never reaches it.
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden || !document.hasFocus(), { timeout: 5_000 });
    await sleep(500);
    await page.bringToFront();
    await page.waitForFunction(() => !document.hidden, { timeout: 5_000 });
    await other.close();
    const back = await refresh();
    await sleep(4000);
    note('after', back, await refresh(), await state(), JSON.stringify(await page.evaluate(() => window.retracePage.heldKeys?.() ?? 'unknown')));
    await page.keyboard.up('F12');
  },

  async failure(what) {
    if (what === 'no-wasm') {
      await page.evaluateOnNewDocument(() => {
        delete window.WebAssembly;
      });
    }
    const url = what === 'file' ? pathToFileURL(join(resolve(pageDir), 'index.html')).href : base;
    await page.goto(url, { waitUntil: 'load' });
    const failed = await page
      .waitForFunction(() => document.body.dataset.state === 'failed', { timeout: 15_000, polling: 50 })
      .then(() => true, () => false);
    note('failed', failed, await state());
    note('says', JSON.stringify(await page.evaluate(() => document.getElementById('problem')?.textContent ?? '')));
    note('announced', JSON.stringify(await page.evaluate(() => document.getElementById('announce')?.textContent ?? '')));
  },

  async silent() {
    const clicked = Date.now();
    await page.goto(base, { waitUntil: 'load' });
    await waitForState('cover');
    const start = Date.now();
    await page.click('#cover');
    note('waiting-says', JSON.stringify(await page.evaluate(() =>
      document.body.dataset.state === 'starting' ? document.getElementById('waiting').textContent : '')));
    await waitForPlaying();
    note('playing-after-ms', Date.now() - start, clicked > 0);
    note('sound', await page.evaluate(() => window.retracePage.sound));
    note('says', JSON.stringify(await page.evaluate(() => {
      const n = document.getElementById('notice');
      return n.getClientRects().length > 0 ? n.textContent : '';
    })));
    await waitForRefresh(300);
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
  },

  async portrait() {
    for (const [width, height] of [[390, 844], [844, 390]]) {
      await page.setViewport({ width, height, deviceScaleFactor: kViewport.deviceScaleFactor });
      await page.goto(base, { waitUntil: 'load' });
      await waitForState('cover');
      const hint = await page.evaluate(() => {
        const element = [...document.querySelectorAll('#cover *')].find((e) => /turn the phone/.test(e.textContent));
        return element && element.getClientRects().length > 0 ? element.textContent : '';
      });
      note('hint', `${width}x${height}`, JSON.stringify(hint));
    }
  },

  async nofullscreen() {
    // As iPhone Safari: no Fullscreen API on the page's elements.
    await page.evaluateOnNewDocument(() => {
      delete Element.prototype.requestFullscreen;
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => undefined });
      delete Document.prototype.exitFullscreen;
    });
    await openAndStart();
    note('button-shown', await page.evaluate(() => {
      const b = document.getElementById('fullscreen');
      return b.getClientRects().length > 0;
    }));
    await waitForRefresh(200);
    await page.keyboard.down('AltLeft');
    await page.keyboard.press('Enter');
    await page.keyboard.up('AltLeft');
    await sleep(300);
    note('state', await state());
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
  },

  async browserkeys() {
    await page.evaluateOnNewDocument(() => {
      window.retraceKeysSeen = [];
      // Whether the page's own handlers kept the key from the browser (this run's own keeping,
      // so that it stays on its page, is not counted).
      const keep = Event.prototype.preventDefault;
      Event.prototype.preventDefault = function () {
        this.keptByPage = true;
        return keep.call(this);
      };
      addEventListener(
        'keydown',
        (event) => {
          const name = `${event.ctrlKey ? 'Ctrl+' : ''}${event.code}`;
          setTimeout(() => {
            retraceKeysSeen.push(`${name}=${event.keptByPage ? 'show' : 'browser'}`);
          });
          keep.call(event);
        },
        { capture: true },
      );
    });
    await openAndStart();
    await waitForRefresh(200);
    for (const keys of [['F5'], ['F11'], ['Control', 'KeyR'], ['Control', 'Equal'], ['Control', 'Minus'], ['KeyA'], ['F12']]) {
      for (const key of keys) await page.keyboard.down(key);
      for (const key of [...keys].reverse()) await page.keyboard.up(key);
      await sleep(50);
    }
    note('state', await state());
    note('keys', ...(await page.evaluate(() => window.retraceKeysSeen)));
  },

  async manners() {
    await page.goto(base, { waitUntil: 'load' });
    await waitForState('cover');
    note('title', JSON.stringify(await page.title()));
    note('canvas-label', JSON.stringify(await page.evaluate(() => document.querySelector('canvas').getAttribute('aria-label') ?? '')));
    const announced = () =>
      page.evaluate(() => [...document.querySelectorAll('[aria-live], [role="status"]')].map((e) => e.textContent).join(' '));
    await page.mouse.move(100, 100);
    await page.click('#cover');
    await waitForPlaying();
    note('announced-playing', JSON.stringify(await announced()));
    const opacity = () => page.evaluate(() => Number(getComputedStyle(document.getElementById('fullscreen')).opacity));
    await sleep(4000);
    note('button-opacity-still', await opacity());
    await page.mouse.move(300, 200);
    await page.mouse.move(320, 220);
    await sleep(800);
    note('button-opacity-moved', await opacity());
    await page.keyboard.press('Escape');
    await waitForState('ended', 30_000);
    note('announced-ended', JSON.stringify(await announced()));
  },

  async cover() {
    await page.goto(base, { waitUntil: 'load' });
    await waitForState('cover');
    await page.waitForFunction(() => window.retracePage.firstPictureMs !== null);
    note('first-picture-ms', await page.evaluate(() => window.retracePage.firstPictureMs));
    await shot('cover');
  },
};

try {
  await scenarios[scenario](...args);
  note('done');
} catch (error) {
  note('failed', JSON.stringify(String(error?.stack ?? error)));
} finally {
  await browser.close();
  server.close();
}
