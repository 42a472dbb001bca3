// pngread.h -- reads an indexed PNG back: its indices and its colour table.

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

#endif
