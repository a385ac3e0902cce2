// SPDX-License-Identifier: GPL-2.0-or-later
// The music's way out of the page. The show mixes on the page's thread (there are no threads
// here); an AudioWorklet plays it on the audio thread, fed by messages that keep 100 to 200 ms
// ahead of what is playing, so that a busy frame never leaves it without sound. Where worklets are
// missing (pages not served from a secure origin) a ScriptProcessor plays it instead.
import { SampleRing } from './sample-ring.js';

export const kSoundRate = 44100; // the music's own rate; the browser resamples for the device
const kLeadFrames = Math.round(0.25 * kSoundRate); // fed up to 250 ms ahead...
const kFeedEveryMs = 50; // ...every 50 ms (fewer turns of the page), so never less than about 200 ms ahead
const kMinimumMix = Math.round(0.01 * kSoundRate);
const kStartTimeoutMs = 5000;
// The end of the show's sound waits for the output to play what was sent, but never longer than
// this (a stalled output); the margin covers the output's own buffer beyond what it reports.
const kFinishLimitMs = 600;
const kFinishMarginMs = 40;

export class SoundOutput {
  // Why the last open gave no output ("" when it gave one).
  static lastFailure = '';

  // A running output, or null where the browser gives no sound (the show then plays silently, and
  // lastFailure says why). A browser may take seconds to start its output (Firefox takes up to
  // two, more for a new context): it is waited for, up to five.
  static async open(module) {
    SoundOutput.lastFailure = '';
    let context;
    try {
      // The output's longer buffers ('playback') wake the audio thread less often; the music is
      // sent far ahead anyway, and nothing the viewer does waits on it.
      context = new AudioContext({ sampleRate: kSoundRate, latencyHint: 'playback' });
    } catch (error) {
      SoundOutput.lastFailure = `this browser gives the page no sound (${error?.message ?? 'no audio output'})`;
      return null;
    }
    const running = new Promise((resolve) => {
      const check = () => context.state === 'running' && resolve(true);
      context.addEventListener('statechange', check);
      context.resume().then(check, () => resolve(false));
      check();
    });
    const late = new Promise((resolve) => setTimeout(() => resolve(false), kStartTimeoutMs));
    if (!(await Promise.race([running, late])) || context.state !== 'running') {
      context.close().catch(() => {});
      SoundOutput.lastFailure = `the browser did not start its sound output within ${kStartTimeoutMs / 1000} seconds`;
      return null;
    }
    const output = new SoundOutput(module, context);
    await output.connect();
    return output;
  }

  constructor(module, context) {
    this.module = module;
    this.context = context;
    this.sent = 0; // the frame (on the context's clock) after the last one sent
    this.timer = null;
    this.peak = new Float32Array(4096);
    // What was sent lately, as the output has it: for anyone who wants to hear how the sound ended.
    this.recent = new SampleRing(kSoundRate);
    this.ended = null;
  }

  async connect() {
    const context = this.context;
    try {
      await context.audioWorklet.addModule(new URL('./sound-worklet.js', import.meta.url));
      this.node = new AudioWorkletNode(context, 'retrace-sound', { numberOfInputs: 0, outputChannelCount: [2] });
      this.send = (at, left, right) => this.node.port.postMessage({ at, left, right }, [left.buffer, right.buffer]);
      this.kind = 'worklet';
    } catch {
      const ring = new SampleRing(kSoundRate);
      this.node = context.createScriptProcessor(2048, 0, 2);
      this.node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        ring.read(Math.round(event.playbackTime * kSoundRate), out.getChannelData(0), out.getChannelData(1));
      };
      this.send = (at, left, right) => ring.write(at, left, right);
      this.kind = 'script-processor';
    }
    this.node.connect(context.destination);
    // A tap on what the output plays, for anyone who wants to know whether it is silent: made on
    // the first question (it costs the audio thread a copy of every block it passes).
    this.tap = null;
  }

  // The show has music to play (or no longer has). Told from inside the show, which is not to be
  // entered again from here: the first sound is mixed on the timer's first turn.
  feed(playing) {
    if (playing && this.timer === null) {
      this.timer = setInterval(() => this.topUp(), kFeedEveryMs);
    } else if (!playing && this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  topUp() {
    if (this.context.state !== 'running') return; // a hidden page: the music waits with the show
    const now = this.playedFrame();
    // After a stall the music goes on from where it was, a little ahead of what plays now.
    if (this.sent < now) this.sent = now;
    const frames = now + kLeadFrames - this.sent;
    if (frames >= kMinimumMix) this.sendMixed(frames);
  }

  // The frame the context is playing now, on its own clock.
  playedFrame() {
    return Math.round(this.context.currentTime * kSoundRate);
  }

  // `frames` more of the show's sound, after what was sent; false while it has none.
  sendMixed(frames) {
    const at = this.module._retrace_web_mix(frames);
    if (at === 0) return false;
    const samples = new Int16Array(this.module.HEAP16.buffer, at, frames * 2);
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    this.recent.write(this.sent, left, right);
    this.send(this.sent, left, right);
    this.sent += frames;
    return true;
  }

  // The last `frames` frames sent, up to the last one: { from, left, right }.
  recentlySent(frames) {
    const from = Math.max(0, this.sent - frames);
    const left = new Float32Array(this.sent - from);
    const right = new Float32Array(this.sent - from);
    this.recent.read(from, left, right);
    return { from, left, right };
  }

  // The show has ended. Its music's stop left a fade in the mixer, to be taken after what was
  // sent: it goes out, and the output plays up to its end before it closes, so the music ends in
  // that fade and not in a cut. (A hidden page plays nothing more: it just closes.)
  async finish() {
    this.feed(false);
    if (this.context.state === 'running') {
      this.sendMixed(kMinimumMix);
      const left = (this.sent - this.playedFrame()) / kSoundRate;
      const outputDelay = this.context.outputLatency ?? this.context.baseLatency ?? 0;
      const waitMs = Math.min(kFinishLimitMs, Math.max(0, left + outputDelay) * 1000 + kFinishMarginMs);
      await new Promise((done) => setTimeout(done, waitMs));
    }
    this.ended = { played: this.playedFrame(), sent: this.sent };
    await this.close();
  }

  suspend() {
    this.context.suspend().catch(() => {});
  }

  resume() {
    this.context.resume().catch(() => {});
  }

  // The loudest sample among the last ones played (0 to 1).
  level() {
    if (this.tap === null) {
      this.tap = this.context.createAnalyser();
      this.tap.fftSize = this.peak.length;
      this.node.connect(this.tap);
    }
    this.tap.getFloatTimeDomainData(this.peak);
    let peak = 0;
    for (const v of this.peak) peak = Math.max(peak, Math.abs(v));
    return peak;
  }

  async close() {
    this.feed(false);
    this.node.disconnect();
    this.tap?.disconnect();
    if (this.node.port) this.node.port.close();
    this.node.onaudioprocess = null;
    await this.context.close().catch(() => {});
  }
}
