// keys.cpp -- SDL key codes to PC characters and scan codes (the table is
// key_table.h, which the page reads by the browser's names).

#include "window/keys.h"
#include "window/key_table.h"

#include <SDL_keyboard.h>

namespace host {

std::optional<PcKey> pc_key_for_keycode(int32_t keycode, uint16_t modifiers)
{
    struct Entry {
        SDL_Keycode key;
        PcKey pc;
    };
    static constexpr Entry TABLE[] = {
#define KEY_ROW(sdl, name, character, scan) {sdl, {character, scan}},
        GLORIVANT_KEYS(KEY_ROW)
#undef KEY_ROW
    };
    for (const Entry &e : TABLE)
        if (e.key == keycode)
            return e.pc;
    // Ctrl + letter gives the control codes 1..26, as on the PC.
    if ((modifiers & KMOD_CTRL) && keycode >= SDLK_a && keycode <= SDLK_z)
        return PcKey{uint8_t(keycode - SDLK_a + 1), 0};
    return std::nullopt;
}

}  // namespace host
