// rom_font_out -- the host's ROM character set (machine/romfont.cpp) written
// out for what cannot build that file: the UEFI programs include it as the
// bytes of a C array (rom_font_out FILE.inc), and the tests compare the
// lettering on a UEFI screen with it (rom_font_out --hex FILE, the form
// dos_capture_check --font reads). The file is written whole or not at all.

#include <cstdio>
#include <string>

#include "machine/machine.h"

int main(int argc, char **argv)
{
    bool hex = argc == 3 && std::string(argv[1]) == "--hex";
    if (argc != 2 && !hex) {
        std::fprintf(stderr, "usage: rom_font_out [--hex] FILE\n");
        return 2;
    }
    std::string path = argv[argc - 1], part = path + ".part";
    std::FILE *out = std::fopen(part.c_str(), "w");
    if (out == nullptr) {
        std::perror(part.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < host::rom_font.size(); i++) {
        unsigned byte = host::rom_font[i];
        if (hex)
            std::fprintf(out, "%02X%s", byte, i % 8 == 7 ? "\n" : "");
        else
            std::fprintf(out, "0x%02X,%s", byte, i % 8 == 7 ? "\n" : " ");
    }
    if (std::fclose(out) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
