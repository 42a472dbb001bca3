// pngread.h -- reads a PNG back: an indexed one as its indices and colour
// table, or any 8-bit one as RGB.

#ifndef TESTS_PNGREAD_H
#define TESTS_PNGREAD_H

#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // palette indices, row-major
    std::vector<uint8_t> rgb;     // the PLTE chunk, 3 bytes an entry
};

// False when the file is not an 8-bit palette PNG.
bool read_indexed_png(const std::string &path, IndexedImage &image);

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // 3 bytes a pixel, row-major
    std::vector<uint8_t> palette;  // the PLTE chunk when the file has one
};

// Any PNG of 8 bits a channel or fewer, its alpha dropped. False when it
// cannot be read.
bool read_rgb_png(const std::string &path, RgbImage &image);

#endif
