// png_image.cpp -- libpng, indexed colour, one row at a time, written
// through an OutputFile so that a write error keeps its reason.

#include "output/png_image.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>

namespace host {

namespace {

// One Sink serves libpng as both its error pointer and its I/O pointer. It lives on write_png's
// stack, so it must outlast the png struct that refers to it.
struct Sink {
    OutputFile *file;
    std::string message;  // libpng's own, when it gives up
};

void on_write(png_structp png, png_bytep data, png_size_t size)
{
    auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
    // png_error does not return: it reaches on_error, which jumps back into write_png. The
    // system's reason stays in the OutputFile, and write_png prefers it to this message.
    if (!sink->file->write(data, size))
        png_error(png, "write failed");
}

// Nothing is buffered on this side, as on_write hands each block straight to the file; syncing is
// left to commit().
void on_flush(png_structp) {}

void on_error(png_structp png, png_const_charp message)
{
    auto *sink = static_cast<Sink *>(png_get_error_ptr(png));
    sink->message = message;
    // libpng requires that an error handler never return, so the message is copied into the sink
    // before the jump.
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(OutputFile &file, const uint8_t *pixels, const Dac &dac, std::string &error)
{
    Sink sink{&file, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, &info);
        file.discard();
        error = "cannot write " + file.path() + ": out of memory";
        return false;
    }
    // Any libpng error from here on lands in this branch. png and info are set before setjmp and
    // not changed between it and a jump, so both still hold good values for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = file.failed() ? file.error() : "cannot write " + file.path() + ": " + sink.message;
        file.discard();
        return false;
    }
    png_set_write_fn(png, &sink, on_write, on_flush);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    // Three DAC components per colour: index 255 reads entries 765 to 767.
    for (int i = 0; i < 256; i++)
        colours[i] = {dac_to_8bit(dac[3 * i]), dac_to_8bit(dac[3 * i + 1]), dac_to_8bit(dac[3 * i + 2])};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        png_write_row(png, pixels + y * SCREEN_WIDTH);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool save_numbered_png(const std::string &folder, const uint8_t *pixels, const Dac &dac, std::string &name,
                       std::string &error)
{
    for (int n = 1; n <= 9999; n++) {
        char file_name[32];
        std::snprintf(file_name, sizeof file_name, "glorivant-%04d.png", n);
        name = folder == "." ? file_name : folder + platform::PATH_SEPARATOR + file_name;
        // A name is free only with nothing at all there: a link, dangling
        // or not, is skipped and never written through.
        OutputFile file;
        if (!file.open_new(name, error)) {
            if (file.commit_errno() == EEXIST)
                continue;
            return false;
        }
        if (!write_png(file, pixels, dac, error))
            return false;
        // The name was free at open_new but may have been taken during encoding; EEXIST then moves
        // on to the next number, and the picture is encoded again.
        if (file.commit(error, false))
            return true;
        if (file.commit_errno() != EEXIST)
            return false;
    }
    // Reached only when all 9999 numbers were taken; this replaces the last attempt's error.
    error = "no free screenshot name left in " + folder;
    return false;
}

}  // namespace host
