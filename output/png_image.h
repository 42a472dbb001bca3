// png_image.h -- the screen as an 8-bit indexed PNG, palette from the DAC.

#ifndef OUTPUT_PNG_IMAGE_H
#define OUTPUT_PNG_IMAGE_H

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "output/output_file.h"

namespace host {

// Writes 640 x 480 palette indices with the DAC as the colour table into
// `file`, for the caller to commit. On failure returns false with one line
// in `error` (libpng's own complaints included), the file discarded.
bool write_png(OutputFile &file, const uint8_t *pixels, const Dac &dac, std::string &error);

// The screen saved as the next free glorivant-NNNN.png (0001 to 9999) in
// `folder`, its name into `name`: a name taken, even while this one was
// written, is never overwritten, and nothing is left beside it. False with
// one line in `error` when none can be written.
bool save_numbered_png(const std::string &folder, const uint8_t *pixels, const Dac &dac, std::string &name,
                       std::string &error);

}  // namespace host

#endif
