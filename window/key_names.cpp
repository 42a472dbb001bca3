// key_names.cpp -- keys by the browser's names and characters typed, for
// every frontend: nothing here needs SDL, so the page links it too.

#include <cstring>

#include "window/key_table.h"
#include "window/keys.h"

namespace host {

std::optional<PcKey> pc_key_for_text(const char *utf8)
{
    unsigned char c = static_cast<unsigned char>(utf8[0]);
    if (c >= 0x20 && c < 0x7F && utf8[1] == 0)
        return PcKey{c, 0};
    return std::nullopt;
}

std::optional<PcKey> pc_key_for_name(const char *name, bool ctrl)
{
    struct Entry {
        const char *name;
        PcKey pc;
    };
    static constexpr Entry TABLE[] = {
#define KEY_ROW(sdl, name, character, scan) {name, {character, scan}},
        GLORIVANT_KEYS(KEY_ROW)
#undef KEY_ROW
    };
    for (const Entry &e : TABLE)
        if (std::strcmp(e.name, name) == 0)
            return e.pc;
    // Ctrl + letter gives the control codes 1..26, as on the PC.
    char c = name[0];
    if (ctrl && name[1] == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return PcKey{uint8_t((c | 0x20) - 'a' + 1), 0};
    return pc_key_for_text(name);
}

}  // namespace host
