// The browser's side of the page's tests: serves the page on 127.0.0.1, drives Debian's Chromium
// through puppeteer-core, and writes what it saw into an output folder for the test to check
// (tests/web/web_test.cpp): result.txt, one "key value..." line per fact, and screenshots.
//
//   node driver.mjs PAGE_DIR OUT_DIR SCENARIO [ARG...]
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
import { appendFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../../scripts/web-server.mjs';

const [pageDir, outDir, scenario, ...args] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const resultFile = join(outDir, 'result.txt');
writeFileSync(resultFile, '');
const note = (...fields) => appendFileSync(resultFile, fields.join(' ') + '\n');

// Debian's Chromium, or one named by CHROMIUM or found on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('no chromium found (scripts/install-deps --tests installs it)');
}

const kViewport = { width: 960, height: 600, deviceScaleFactor: 1.5 };
const kShowTimeout = 120_000;

const server = await serve(pageDir);
const base = `http://127.0.0.1:${server.address().port}/`;
// Chromium's sandbox needs user namespaces that root is not given.
const browser = await puppeteer.launch({
  executablePath: findChromium(),
  headless: true,
  args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
});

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

async function openAndStart() {
  await page.goto(base, { waitUntil: 'load' });
  await waitForState('cover');
  await page.click('#cover');
  await waitForState('playing');
  note('sound', await page.evaluate(() => window.retracePage.sound));
}

async function noteLeftRunning() {
  const running = await page.evaluate(() => window.retracePage.running());
  note('running', running.drawing, running.clockTimer, running.sound);
}

const scenarios = {
  async record(query) {
    await page.goto(`${base}?record&${query}`, { waitUntil: 'load' });
    await waitForState('recorded');
    const log = await page.evaluate(() => window.retraceRecording);
    if (log !== null) writeFileSync(join(outDir, 'record.log'), log);
    note('recorded', log !== null, await page.evaluate(() => window.retraceRecordingMs));
  },

  async play(moments) {
    await openAndStart();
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
    await waitForState('playing');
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
