// pngread.cpp -- libpng: the indices as stored, or libpng's transformations
// to RGB.

#include "pngread.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

// Loads PNG files through libpng into plain vectors, as stored palette indices or as RGB.
// read_png() owns the file and the libpng structures; each public reader passes it a lambda that
// checks the format, sizes the image and reads the rows. The image is filled along the way, so
// after a false result it may hold part of a picture.
std::vector<uint8_t> colour_table(png_structp png, png_infop info)
{
    png_colorp colours = nullptr;
    int count = 0;
    std::vector<uint8_t> table;
    // Without a PLTE chunk the call returns 0 and the table stays empty.
    if (png_get_PLTE(png, info, &colours, &count) != 0)
        for (int i = 0; i < count; i++)
            table.insert(table.end(), {colours[i].red, colours[i].green, colours[i].blue});
    return table;
}

// Opens the file, reads its header and hands both structures to `read`,
// which returns whether the file is what it wants. A libpng error is false.
template <class Read> bool read_png(const std::string &path, Read read)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value, which skips the block. ok
    // is set only once `read` has returned, so it is still false then.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        ok = read(png, info);
    }
    // Reached on success, refusal and error alike; libpng accepts null structures here.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

}  // namespace

bool read_rgb_png(const std::string &path, RgbImage &image)
{
    return read_png(path, [&](png_structp png, png_infop info) {
        // 16-bit channels are refused, as no transformation below reduces them.
        if (png_get_bit_depth(png, info) > 8)
            return false;
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        image.palette = colour_table(png, info);
        // Each transformation acts only on the formats it concerns, so together they bring
        // palette, grey and alpha images to 8-bit RGB.
        png_set_palette_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        png_set_strip_alpha(png);
        png_set_packing(png);
        png_read_update_info(png, info);
        // The update above makes this the size of a converted row. It must be exactly 3 bytes a
        // pixel, 1920 for a width of 640, or png_read_row would not match the buffer's rows.
        if (png_get_rowbytes(png, info) != std::size_t(image.width) * 3)
            return false;
        image.pixels.assign(std::size_t(image.width) * image.height * 3, 0);
        for (int y = 0; y < image.height; y++)
            png_read_row(png, image.pixels.data() + std::size_t(y) * image.width * 3, nullptr);
        return true;
    });
}

bool read_indexed_png(const std::string &path, IndexedImage &image)
{
    return read_png(path, [&](png_structp png, png_infop info) {
        // At 8 bits an index fills one byte, so a row is exactly `width` bytes with no
        // transformation set.
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8)
            return false;
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        image.rgb = colour_table(png, info);
        image.pixels.assign(std::size_t(image.width) * image.height, 0);
        for (int y = 0; y < image.height; y++)
            png_read_row(png, image.pixels.data() + std::size_t(y) * image.width, nullptr);
        return true;
    });
}
