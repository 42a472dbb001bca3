// png_image.h -- the screen as an 8-bit indexed PNG, palette from the DAC.

#ifndef OUTPUT_PNG_IMAGE_H
#define OUTPUT_PNG_IMAGE_H

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace host {

// Writes 640 x 480 palette indices with the DAC as the colour table. On
// failure returns false with a one-line reason in `error`.
bool write_png(const std::string &path, const uint8_t *pixels, const Dac &dac, std::string &error);

}  // namespace host

#endif
