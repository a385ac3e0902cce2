// SPDX-License-Identifier: GPL-2.0-or-later
// Sound frames kept by their frame number on the output's clock (an AudioContext's frame count),
// and read at the output's own pace: a frame that comes too late is dropped and a frame that has
// not come reads as silence, so the sound keeps to the output's clock as a sound card's does. Used
// by the audio worklet and by the ScriptProcessor that stands in for it.
export class SampleRing {
  constructor(capacity) {
    this.capacity = capacity;
    this.left = new Float32Array(capacity);
    this.right = new Float32Array(capacity);
    this.end = 0; // one past the last frame written
  }

  // Frames at, at + 1, ... of two channels.
  write(at, left, right) {
    const count = left.length;
    if (at > this.end) {
      // A gap (the feed was late): silence in it, not what the slots held a lap before.
      for (let frame = Math.max(this.end, at - this.capacity); frame < at; ++frame) {
        this.left[frame % this.capacity] = 0;
        this.right[frame % this.capacity] = 0;
      }
    }
    for (let i = Math.max(0, count - this.capacity); i < count; ++i) {
      const slot = (at + i) % this.capacity;
      this.left[slot] = left[i];
      this.right[slot] = right[i];
    }
    this.end = Math.max(this.end, at + count);
  }

  // Fills the two channels with frames at, at + 1, ...
  read(at, left, right) {
    const oldest = this.end - this.capacity;
    for (let i = 0; i < left.length; ++i) {
      const frame = at + i;
      const held = frame < this.end && frame >= oldest;
      left[i] = held ? this.left[frame % this.capacity] : 0;
      right[i] = held ? this.right[frame % this.capacity] : 0;
    }
  }
}
