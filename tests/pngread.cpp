// pngread.cpp -- libpng, no transformations: the indices as stored.

#include "pngread.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

bool read_indexed_png(const std::string &path, IndexedImage &image)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
    if (ok) {
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        image.rgb.clear();
        for (int i = 0; i < count; i++)
            image.rgb.insert(image.rgb.end(), {colours[i].red, colours[i].green, colours[i].blue});
        image.pixels.assign(std::size_t(image.width) * image.height, 0);
        for (int y = 0; y < image.height; y++)
            png_read_row(png, image.pixels.data() + std::size_t(y) * image.width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}
