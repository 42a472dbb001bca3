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

}  // namespace host

#endif
