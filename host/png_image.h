// png_image.h -- the screen as an 8-bit indexed PNG, palette from the DAC.

#ifndef HOST_PNG_IMAGE_H
#define HOST_PNG_IMAGE_H

#include <cstdint>
#include <string>

#include "host/machine.h"

namespace host {

// A 6-bit DAC level as an 8-bit colour: (v << 2) | (v >> 4), so 63 is 255.
constexpr uint8_t dac_to_8bit(uint8_t level) { return uint8_t(level << 2 | level >> 4); }

// Writes 640 x 480 palette indices with the DAC as the colour table. On
// failure returns false with a one-line reason in `error`.
bool write_png(const std::string &path, const uint8_t *pixels, const Dac &dac, std::string &error);

} // namespace host

#endif
