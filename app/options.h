// options.h -- the host program's command line.

#ifndef APP_OPTIONS_H
#define APP_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "field/field_fast.h"
#include "machine/machine.h"
#include "pcvideo/pcvideo_entry.h"

namespace host {

struct Options {
    bool headless = false;
    uint64_t frames = 0;                       // 0: until ESC
    std::string screenshot;                    // PNG of the last graphics screen
    std::string record;                        // GIF or video of every refresh
    bool loop = false;                         // record one cycle of the motion only
    int video_quality = -1;                    // CRF of a lossy video; -1: the format's default
    uint32_t memory_kib = DEFAULT_MEMORY_KIB;  // free memory of the PC
    int scale = 0;                             // window scale, 0: the largest that fits
    bool fullscreen = false;                   // the window starts fullscreen
    FieldRenderer renderer = FIELD_AUTO;       // the field's renderer
};

enum class Command { Run, Help, Version, Error };

// Reads the command line, its words with the program's name first, into
// `options`. On Command::Error, `error` holds one line.
Command parse_options(const std::vector<std::string> &words, Options &options, std::string &error);

// The --help text; `system` is the end of the exit status's sentence and
// what follows, in this system's words (platform::help_ending()).
std::string usage(const char *system);
extern const char VERSION[];

// Writes the --help or --version text to `out` (standard output) in one go.
// False with `error` ("write error: ...") where it did not reach a reader:
// a write that failed (a full disk, a closed pipe), or standard output
// closed at the start (`closed`: it is /dev/null by now).
bool write_text(std::FILE *out, const std::string &text, bool closed, std::string &error);

// Whether `name` may take the --screenshot: a name ending in .png, or one
// that makes no file (`names_file` false: a pipe, a device, a folder, a
// loop of links, which say their own error when opened). False with
// `error`, the one line to say.
bool check_screenshot_name(const std::string &name, bool names_file, std::string &error);

}  // namespace host

#endif
