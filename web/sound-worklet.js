// SPDX-License-Identifier: GPL-2.0-or-later
// The page's sound output on the audio thread: it plays what the page sent, frame by frame on the
// context's clock (currentFrame).
import { SampleRing } from './sample-ring.js';

class RetraceSound extends AudioWorkletProcessor {
  constructor() {
    super();
    // One second: far more than the page keeps ahead.
    this.ring = new SampleRing(sampleRate);
    this.port.onmessage = (event) => this.ring.write(event.data.at, event.data.left, event.data.right);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    this.ring.read(currentFrame, left, right ?? left);
    return true;
  }
}

registerProcessor('retrace-sound', RetraceSound);
