#include "platform/sdl/scancodes.h"

namespace retrace {

namespace {

struct SetOneCode {
  std::uint8_t code = 0;  // 0: no such key on the PC keyboard
  bool extended = false;
};

constexpr SetOneCode Plain(std::uint8_t code) { return {code, false}; }
constexpr SetOneCode Extended(std::uint8_t code) { return {code, true}; }

SetOneCode Lookup(SDL_Scancode key) {
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return Plain(static_cast<std::uint8_t>(0x02 + (key - SDL_SCANCODE_1)));
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return Plain(static_cast<std::uint8_t>(0x3B + (key - SDL_SCANCODE_F1)));
  switch (key) {
    // Letters, in the order of the keyboard's rows.
    case SDL_SCANCODE_Q: return Plain(0x10);
    case SDL_SCANCODE_W: return Plain(0x11);
    case SDL_SCANCODE_E: return Plain(0x12);
    case SDL_SCANCODE_R: return Plain(0x13);
    case SDL_SCANCODE_T: return Plain(0x14);
    case SDL_SCANCODE_Y: return Plain(0x15);
    case SDL_SCANCODE_U: return Plain(0x16);
    case SDL_SCANCODE_I: return Plain(0x17);
    case SDL_SCANCODE_O: return Plain(0x18);
    case SDL_SCANCODE_P: return Plain(0x19);
    case SDL_SCANCODE_A: return Plain(0x1E);
    case SDL_SCANCODE_S: return Plain(0x1F);
    case SDL_SCANCODE_D: return Plain(0x20);
    case SDL_SCANCODE_F: return Plain(0x21);
    case SDL_SCANCODE_G: return Plain(0x22);
    case SDL_SCANCODE_H: return Plain(0x23);
    case SDL_SCANCODE_J: return Plain(0x24);
    case SDL_SCANCODE_K: return Plain(0x25);
    case SDL_SCANCODE_L: return Plain(0x26);
    case SDL_SCANCODE_Z: return Plain(0x2C);
    case SDL_SCANCODE_X: return Plain(0x2D);
    case SDL_SCANCODE_C: return Plain(0x2E);
    case SDL_SCANCODE_V: return Plain(0x2F);
    case SDL_SCANCODE_B: return Plain(0x30);
    case SDL_SCANCODE_N: return Plain(0x31);
    case SDL_SCANCODE_M: return Plain(0x32);
    case SDL_SCANCODE_0: return Plain(0x0B);
    case SDL_SCANCODE_ESCAPE: return Plain(0x01);
    case SDL_SCANCODE_MINUS: return Plain(0x0C);
    case SDL_SCANCODE_EQUALS: return Plain(0x0D);
    case SDL_SCANCODE_BACKSPACE: return Plain(0x0E);
    case SDL_SCANCODE_TAB: return Plain(0x0F);
    case SDL_SCANCODE_LEFTBRACKET: return Plain(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET: return Plain(0x1B);
    case SDL_SCANCODE_RETURN: return Plain(0x1C);
    case SDL_SCANCODE_LCTRL: return Plain(0x1D);
    case SDL_SCANCODE_SEMICOLON: return Plain(0x27);
    case SDL_SCANCODE_APOSTROPHE: return Plain(0x28);
    case SDL_SCANCODE_GRAVE: return Plain(0x29);
    case SDL_SCANCODE_LSHIFT: return Plain(0x2A);
    case SDL_SCANCODE_BACKSLASH: return Plain(0x2B);
    case SDL_SCANCODE_COMMA: return Plain(0x33);
    case SDL_SCANCODE_PERIOD: return Plain(0x34);
    case SDL_SCANCODE_SLASH: return Plain(0x35);
    case SDL_SCANCODE_RSHIFT: return Plain(0x36);
    case SDL_SCANCODE_KP_MULTIPLY: return Plain(0x37);
    case SDL_SCANCODE_LALT: return Plain(0x38);
    case SDL_SCANCODE_SPACE: return Plain(0x39);
    case SDL_SCANCODE_CAPSLOCK: return Plain(0x3A);
    case SDL_SCANCODE_NUMLOCKCLEAR: return Plain(0x45);
    case SDL_SCANCODE_SCROLLLOCK: return Plain(0x46);
    case SDL_SCANCODE_KP_7: return Plain(0x47);
    case SDL_SCANCODE_KP_8: return Plain(0x48);
    case SDL_SCANCODE_KP_9: return Plain(0x49);
    case SDL_SCANCODE_KP_MINUS: return Plain(0x4A);
    case SDL_SCANCODE_KP_4: return Plain(0x4B);
    case SDL_SCANCODE_KP_5: return Plain(0x4C);
    case SDL_SCANCODE_KP_6: return Plain(0x4D);
    case SDL_SCANCODE_KP_PLUS: return Plain(0x4E);
    case SDL_SCANCODE_KP_1: return Plain(0x4F);
    case SDL_SCANCODE_KP_2: return Plain(0x50);
    case SDL_SCANCODE_KP_3: return Plain(0x51);
    case SDL_SCANCODE_KP_0: return Plain(0x52);
    case SDL_SCANCODE_KP_PERIOD: return Plain(0x53);
    case SDL_SCANCODE_NONUSBACKSLASH: return Plain(0x56);
    case SDL_SCANCODE_F11: return Plain(0x57);
    case SDL_SCANCODE_F12: return Plain(0x58);
    // The keys the 101-key keyboard added send E0 first.
    case SDL_SCANCODE_KP_ENTER: return Extended(0x1C);
    case SDL_SCANCODE_RCTRL: return Extended(0x1D);
    case SDL_SCANCODE_KP_DIVIDE: return Extended(0x35);
    case SDL_SCANCODE_PRINTSCREEN: return Extended(0x37);
    case SDL_SCANCODE_RALT: return Extended(0x38);
    case SDL_SCANCODE_HOME: return Extended(0x47);
    case SDL_SCANCODE_UP: return Extended(0x48);
    case SDL_SCANCODE_PAGEUP: return Extended(0x49);
    case SDL_SCANCODE_LEFT: return Extended(0x4B);
    case SDL_SCANCODE_RIGHT: return Extended(0x4D);
    case SDL_SCANCODE_END: return Extended(0x4F);
    case SDL_SCANCODE_DOWN: return Extended(0x50);
    case SDL_SCANCODE_PAGEDOWN: return Extended(0x51);
    case SDL_SCANCODE_INSERT: return Extended(0x52);
    case SDL_SCANCODE_DELETE: return Extended(0x53);
    case SDL_SCANCODE_LGUI: return Extended(0x5B);
    case SDL_SCANCODE_RGUI: return Extended(0x5C);
    case SDL_SCANCODE_APPLICATION: return Extended(0x5D);
    default: return {};
  }
}

}  // namespace

void AppendSetOneBytes(SDL_Scancode key, bool pressed, std::vector<std::uint8_t>& out) {
  if (key == SDL_SCANCODE_PAUSE) {
    // Pause sends its whole make-and-break sequence on the press and nothing on release.
    if (pressed) out.insert(out.end(), {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    return;
  }
  const SetOneCode code = Lookup(key);
  if (code.code == 0) return;
  if (code.extended) out.push_back(0xE0);
  out.push_back(pressed ? code.code : static_cast<std::uint8_t>(code.code | 0x80));
}

}  // namespace retrace
