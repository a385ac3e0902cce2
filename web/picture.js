// SPDX-License-Identifier: GPL-2.0-or-later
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

// The device pixels of an observed element's box, as the browser has them.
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
    const pointer = cover ? this.module._retrace_web_cover(0, 0, 0) : this.module._retrace_web_picture(0, 0, 0);
    if (pointer === 0) return false;
    const width = this.module._retrace_web_picture_source_width();
    const height = this.module._retrace_web_picture_source_height();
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

// What the shader does for each device pixel of the box, as the picture scaler does it: the box's
// pixel centre in the picture enlarged by whole-number steps, the four nearest enlarged pixels
// blended by their distances (their colours looked up in the screen's 256), an enlarged pixel
// taken alone at the picture's edges.
const kVertexShader = `#version 300 es
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  gl_Position = vec4(corner, 0.0, 1.0);
}`;
const kFragmentShader = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D indices;
uniform highp sampler2D colours;
uniform vec2 source;
uniform vec2 steps;
uniform vec4 box;
uniform float canvasHeight;
out vec4 colour;
vec4 enlarged(vec2 e) {
  uint index = texelFetch(indices, ivec2(floor(e / steps)), 0).r;
  return texelFetch(colours, ivec2(int(index), 0), 0);
}
void main() {
  vec2 p = vec2(gl_FragCoord.x, canvasHeight - gl_FragCoord.y) - box.xy;
  vec2 size = source * steps;
  vec2 q = p * size / box.zw - 0.5;
  vec2 e = clamp(floor(q), vec2(0.0), size - 1.0);
  vec2 w = clamp(q - e, 0.0, 1.0);
  w *= 1.0 - max(vec2(lessThan(q, vec2(0.0))), vec2(greaterThanEqual(e, size - 1.0)));
  vec2 f = min(e + 1.0, size - 1.0);
  colour = mix(mix(enlarged(e), enlarged(vec2(f.x, e.y)), w.x), mix(enlarged(vec2(e.x, f.y)), enlarged(f), w.x), w.y);
}`;

// Whether a WebGL context draws on the processor (a software rasteriser), not the graphics
// hardware.
function isSoftware(gl) {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  return /swiftshader|llvmpipe|softpipe|lavapipe|software|basic render/i.test(renderer);
}

const kGlOptions = { alpha: false, antialias: false, depth: false, stencil: false, powerPreference: 'low-power' };

// Whether this browser draws WebGL2 with graphics hardware; asked of a canvas of its own, since a
// canvas that has had one kind of context can have no other.
function hasHardwareWebgl2() {
  const gl = document.createElement('canvas').getContext('webgl2', { ...kGlOptions, failIfMajorPerformanceCaveat: true });
  if (gl === null) return false;
  const hardware = !isSoftware(gl);
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  return hardware;
}

class GlPicture {
  constructor(canvas, module) {
    this.canvas = canvas;
    this.module = module;
    this.kind = 'webgl2';
    const gl = canvas.getContext('webgl2', kGlOptions);
    if (gl === null) throw new Error('no WebGL2 context');
    this.gl = gl;
    const program = gl.createProgram();
    for (const [type, text] of [[gl.VERTEX_SHADER, kVertexShader], [gl.FRAGMENT_SHADER, kFragmentShader]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    this.where = Object.fromEntries(
      ['indices', 'colours', 'source', 'steps', 'box', 'canvasHeight'].map((n) => [n, gl.getUniformLocation(program, n)]),
    );
    gl.bindVertexArray(gl.createVertexArray());
    this.indexTexture = this.texture(0);
    this.colourTexture = this.texture(1);
    gl.uniform1i(this.where.indices, 0);
    gl.uniform1i(this.where.colours, 1);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.clearColor(0, 0, 0, 1);
    this.size = { width: 1, height: 1 };
  }

  texture(unit) {
    const gl = this.gl;
    const texture = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return texture;
  }

  // The canvas fills the page, at its device pixels (fewer beyond kMostCanvasPixels).
  place(box, devicePixels) {
    const shrink = Math.min(1, Math.sqrt(kMostCanvasPixels / Math.max(1, devicePixels.width * devicePixels.height)));
    this.size = {
      width: Math.max(1, Math.floor(devicePixels.width * shrink)),
      height: Math.max(1, Math.floor(devicePixels.height * shrink)),
    };
  }

  draw(cover) {
    const { width, height } = this.size;
    const colours = cover
      ? this.module._retrace_web_cover(1, width, height)
      : this.module._retrace_web_picture(1, width, height);
    if (colours === 0) return false;
    const gl = this.gl;
    const m = this.module;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const sourceWidth = m._retrace_web_picture_source_width();
    const sourceHeight = m._retrace_web_picture_source_height();
    const at = m._retrace_web_fit_box(width, height) / 4;
    const [x, y, boxWidth, boxHeight] = m.HEAP32.subarray(at, at + 4);
    gl.activeTexture(gl.TEXTURE0);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, sourceWidth, sourceHeight, 0, gl.RED_INTEGER, gl.UNSIGNED_BYTE,
      m.HEAPU8.subarray(m._retrace_web_picture_indices(), m._retrace_web_picture_indices() + sourceWidth * sourceHeight));
    gl.activeTexture(gl.TEXTURE1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, m.HEAPU8.subarray(colours, colours + 1024));
    gl.uniform2f(this.where.source, sourceWidth, sourceHeight);
    gl.uniform2f(this.where.steps, m._retrace_web_picture_step_x(), m._retrace_web_picture_step_y());
    gl.uniform4f(this.where.box, x, y, boxWidth, boxHeight);
    gl.uniform1f(this.where.canvasHeight, height);
    gl.viewport(0, 0, width, height);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.viewport(x, height - y - boxHeight, boxWidth, boxHeight);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    return true;
  }

  restart() {}
}

// The way the picture is drawn: WebGL2 where the browser has graphics hardware for it, else the 2D
// canvas; `wanted` ("webgl2" or "2d", for tests) chooses either whatever the renderer.
function makePainter(canvas, module, wanted) {
  if (wanted === 'webgl2' || (wanted !== '2d' && hasHardwareWebgl2())) {
    try {
      return new GlPicture(canvas, module);
    } catch (error) {
      console.info(`retrace: drawing in 2D, WebGL2 failed: ${error.message}`);
    }
  }
  return new NativePicture(canvas, module);
}

export class CanvasPicture {
  constructor(stage, canvas, module, wanted) {
    this.module = module;
    this.stage = stage;
    this.painter = makePainter(canvas, module, wanted);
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

  // Whether a new size of the page needs the picture drawn again (the 2D canvas is enlarged by the
  // browser whatever the page's size).
  get drawsAtDevicePixels() {
    return this.painter.kind === 'webgl2';
  }

  restart() {
    this.painter.restart();
  }
}
