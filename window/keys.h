// keys.h -- host keys as the PC's BIOS would buffer them.

#ifndef WINDOW_KEYS_H
#define WINDOW_KEYS_H

#include <cstdint>
#include <optional>

namespace host {

// A keystroke as INT 21h 08h hands it on: `character`, or for an extended
// key character 0 followed by `scan`, the PC's scan code.
struct PcKey {
    uint8_t character;
    uint8_t scan;
};

// A key pressed, by its SDL key code and modifiers: ESC, Enter, Backspace,
// Tab, Ctrl + letter, arrows, the editing block and F1..F10. Printable
// characters come as text (pc_key_for_text), not from here.
std::optional<PcKey> pc_key_for_keycode(int32_t keycode, uint16_t modifiers);

// A character typed, as UTF-8: ASCII passes; other characters have no code
// in the PC's set as we give it and are dropped.
std::optional<PcKey> pc_key_for_text(const char *utf8);

// A key pressed, by the browser's name for it (KeyboardEvent.key): the
// same keys as pc_key_for_keycode, Ctrl + letter, and a character typed
// as pc_key_for_text takes it. Built without SDL (key_names.cpp).
std::optional<PcKey> pc_key_for_name(const char *name, bool ctrl);

}  // namespace host

#endif
