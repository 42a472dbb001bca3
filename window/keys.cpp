// keys.cpp -- SDL key codes to PC characters and scan codes.

#include "window/keys.h"

#include <SDL_keyboard.h>

namespace host {

// Table keys are matched first and ignore modifiers, so Ctrl+F1 gives the same result as F1.
std::optional<PcKey> pc_key_for_keycode(int32_t keycode, uint16_t modifiers)
{
    struct Entry {
        SDL_Keycode key;
        PcKey pc;
    };
    // A character of 0 marks an extended key, told apart only by its scan code; both Enter keys
    // give the same pair.
    static constexpr Entry TABLE[] = {
        {SDLK_ESCAPE, {27, 0x01}},  {SDLK_RETURN, {13, 0x1C}}, {SDLK_KP_ENTER, {13, 0x1C}}, {SDLK_BACKSPACE, {8, 0x0E}},
        {SDLK_TAB, {9, 0x0F}},      {SDLK_UP, {0, 0x48}},      {SDLK_DOWN, {0, 0x50}},      {SDLK_LEFT, {0, 0x4B}},
        {SDLK_RIGHT, {0, 0x4D}},    {SDLK_HOME, {0, 0x47}},    {SDLK_END, {0, 0x4F}},       {SDLK_PAGEUP, {0, 0x49}},
        {SDLK_PAGEDOWN, {0, 0x51}}, {SDLK_INSERT, {0, 0x52}},  {SDLK_DELETE, {0, 0x53}},    {SDLK_F1, {0, 0x3B}},
        {SDLK_F2, {0, 0x3C}},       {SDLK_F3, {0, 0x3D}},      {SDLK_F4, {0, 0x3E}},        {SDLK_F5, {0, 0x3F}},
        {SDLK_F6, {0, 0x40}},       {SDLK_F7, {0, 0x41}},      {SDLK_F8, {0, 0x42}},        {SDLK_F9, {0, 0x43}},
        {SDLK_F10, {0, 0x44}},
    };
    for (const Entry &e : TABLE)
        if (e.key == keycode)
            return e.pc;
    // Ctrl + letter gives the control codes 1..26, as on the PC.
    if ((modifiers & KMOD_CTRL) && keycode >= SDLK_a && keycode <= SDLK_z)
        return PcKey{uint8_t(keycode - SDLK_a + 1), 0};
    // Plain letters and digits end here: pump() gets them again as text input, and a result here
    // would type them twice.
    return std::nullopt;
}

std::optional<PcKey> pc_key_for_text(const char *utf8)
{
    unsigned char c = static_cast<unsigned char>(utf8[0]);
    // An empty string fails the range test before utf8[1] is read. Bytes of 0x80 and up, which
    // start multi-byte characters, fail too, and text longer than one character is dropped whole.
    if (c >= 0x20 && c < 0x7F && utf8[1] == 0)
        return PcKey{c, 0};
    return std::nullopt;
}

}  // namespace host
