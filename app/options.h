// options.h -- the host program's command line.

#ifndef APP_OPTIONS_H
#define APP_OPTIONS_H

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace host {

struct Options {
    bool headless = false;
    uint64_t frames = 0;                       // 0: until ESC
    std::string screenshot;                    // PNG of the last graphics screen
    std::string record;                        // GIF of every refresh
    uint32_t memory_kib = DEFAULT_MEMORY_KIB;  // free memory of the PC
    int scale = 0;                             // window scale, 0: the largest that fits
    bool fullscreen = false;                   // the window starts fullscreen
};

enum class Command { Run, Help, Version, Error };

// Reads argv into `options`. On Command::Error, `error` holds one line.
Command parse_options(int argc, char **argv, Options &options, std::string &error);

// Two outputs on one file (however spelled) are refused; false with
// `error` then.
bool check_outputs(const Options &options, std::string &error);

extern const char USAGE[];
extern const char VERSION[];

}  // namespace host

#endif
