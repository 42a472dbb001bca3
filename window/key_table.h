// key_table.h -- the named keys every frontend hands the PC, written once:
// the SDL key code (window/keys.cpp), the browser's KeyboardEvent.key
// (window/key_names.cpp, for the page), the character and the PC's scan
// code. A character of 0 is an extended key: the BIOS buffer gives 0 and
// then the scan code (so Down arrives as 0 and then 50h, which is also 'P').
// X(sdl keycode, browser key name, character, scan code)

#ifndef WINDOW_KEY_TABLE_H
#define WINDOW_KEY_TABLE_H

// clang-format off
#define GLORIVANT_KEYS(X)                                                                                 \
    X(SDLK_ESCAPE, "Escape", 27, 0x01)     X(SDLK_RETURN, "Enter", 13, 0x1C)                               \
    X(SDLK_KP_ENTER, "Enter", 13, 0x1C)    X(SDLK_BACKSPACE, "Backspace", 8, 0x0E)                         \
    X(SDLK_TAB, "Tab", 9, 0x0F)            X(SDLK_UP, "ArrowUp", 0, 0x48)                                  \
    X(SDLK_DOWN, "ArrowDown", 0, 0x50)     X(SDLK_LEFT, "ArrowLeft", 0, 0x4B)                              \
    X(SDLK_RIGHT, "ArrowRight", 0, 0x4D)   X(SDLK_HOME, "Home", 0, 0x47)                                   \
    X(SDLK_END, "End", 0, 0x4F)            X(SDLK_PAGEUP, "PageUp", 0, 0x49)                               \
    X(SDLK_PAGEDOWN, "PageDown", 0, 0x51)  X(SDLK_INSERT, "Insert", 0, 0x52)                               \
    X(SDLK_DELETE, "Delete", 0, 0x53)      X(SDLK_F1, "F1", 0, 0x3B)                                       \
    X(SDLK_F2, "F2", 0, 0x3C)              X(SDLK_F3, "F3", 0, 0x3D)                                       \
    X(SDLK_F4, "F4", 0, 0x3E)              X(SDLK_F5, "F5", 0, 0x3F)                                       \
    X(SDLK_F6, "F6", 0, 0x40)              X(SDLK_F7, "F7", 0, 0x41)                                       \
    X(SDLK_F8, "F8", 0, 0x42)              X(SDLK_F9, "F9", 0, 0x43)                                       \
    X(SDLK_F10, "F10", 0, 0x44)
// clang-format on

#endif
