// The show's picture on the page's canvas, in the 4:3 box that fits the page's device pixels
// (black bars around it). Two ways, chosen once:
// - WebGL2, where the browser draws with graphics hardware: the screen's 8-bit indices and its 256
//   colours go up as two small textures, and a shader does the colour lookup and the enlargement
//   (whole-number steps, then smoothed into the box: the picture scaler's enlargement) for every
//   device pixel of the box.
// - Otherwise (a browser drawing on the processor, where such a shader costs more than a core) a
//   2D canvas of the screen's own pixels (320x200, or 720x400 in text mode), colours looked up by
//   the show, which the browser enlarges into the box, crisp, as the compositor puts it on screen:
//   the cheapest picture a page can put up.

// The device pixels of `element`'s box, as the browser has them.
function devicePixelsOf(entry) {
  const box = entry.devicePixelContentBoxSize?.[0];
  if (box) return { width: box.inlineSize, height: box.blockSize };
  return {
    width: Math.round(entry.contentRect.width * devicePixelRatio),
    height: Math.round(entry.contentRect.height * devicePixelRatio),
  };
}

// Above this many device pixels a canvas is drawn smaller and enlarged the rest of the way by the
// browser: a 3840x2160 screen (4K at two device pixels per CSS pixel) is still drawn whole.
export const kMostCanvasPixels = 3840 * 2160;

class NativePicture {
  constructor(canvas, module) {
    this.canvas = canvas;
    this.module = module;
    this.drawing = canvas.getContext('2d', { alpha: false });
    this.kind = '2d';
    canvas.classList.add('native');
  }

  // The canvas placed on the box, in CSS pixels (the browser snaps them to device pixels).
  place(box) {
    const style = this.canvas.style;
    style.left = `${box.x / devicePixelRatio}px`;
    style.top = `${box.y / devicePixelRatio}px`;
    style.width = `${box.width / devicePixelRatio}px`;
    style.height = `${box.height / devicePixelRatio}px`;
  }

  // The show's newest screen, if it changed; the cover's title picture with `cover`.
  draw(cover) {
    const pointer = cover ? this.module._retrace_web_cover(0, 0) : this.module._retrace_web_picture(0, 0);
    if (pointer === 0) return false;
    const width = this.module._retrace_web_picture_width();
    const height = this.module._retrace_web_picture_height();
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const pixels = new Uint8ClampedArray(this.module.HEAPU8.buffer, pointer, width * height * 4);
    this.drawing.putImageData(new ImageData(pixels, width, height), 0, 0);
    return true;
  }

  // A new show draws its first screen afresh.
  restart() {}
}

export class CanvasPicture {
  constructor(stage, canvas, module) {
    this.module = module;
    this.stage = stage;
    this.painter = new NativePicture(canvas, module);
    this.devicePixels = null;
    this.onResize = () => {};
    this.box = { x: 0, y: 0, width: 0, height: 0 };
    const resizes = new ResizeObserver((entries) => {
      this.devicePixels = devicePixelsOf(entries[entries.length - 1]);
      this.layOut();
      this.onResize();
    });
    try {
      resizes.observe(stage, { box: 'device-pixel-content-box' });
    } catch {
      resizes.observe(stage);
    }
  }

  get kind() {
    return this.painter.kind;
  }

  layOut() {
    const size = this.devicePixels ?? {
      width: Math.round(this.stage.clientWidth * devicePixelRatio),
      height: Math.round(this.stage.clientHeight * devicePixelRatio),
    };
    const at = this.module._retrace_web_fit_box(size.width, size.height) / 4;
    const [x, y, width, height] = this.module.HEAP32.subarray(at, at + 4);
    this.box = { x, y, width, height };
    this.painter.place(this.box, size);
  }

  draw(cover = false) {
    return this.painter.draw(cover);
  }

  restart() {
    this.painter.restart();
  }
}
