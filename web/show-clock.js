// SPDX-License-Identifier: GPL-2.0-or-later
// The show's clock for the page (web/page.js), which the show's retrace wait awaits.
// The show's clock: milliseconds since the show started, not counting the time the tab spent
// hidden. While hidden it stands still, and so does the show waiting on it, and its sound.
export class ShowClock {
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
