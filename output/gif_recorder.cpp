// gif_recorder.cpp -- giflib, one image a refresh, changed rectangles.

#include "output/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

int gif_delay(uint64_t from, uint64_t to)
{
    // Adding 503, half of 1007, rounds to nearest. Refreshes 0 to 3 begin at 0, 2, 3 and 5
    // hundredths, so three single-refresh images get delays of 2, 1 and 2.
    auto hundredths = [](uint64_t r) { return (r * 1680 + 503) / 1007; };
    return int(hundredths(to) - hundredths(from));
}

Rect changed_rect(const uint8_t *before, const uint8_t *after)
{
    // left and right start past the opposite edges, so the first differing row sets both; top
    // stays -1 while no row differs.
    int top = -1, bottom = -1, left = SCREEN_WIDTH, right = -1;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        const uint8_t *a = before + y * SCREEN_WIDTH, *b = after + y * SCREEN_WIDTH;
        if (std::memcmp(a, b, SCREEN_WIDTH) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int l = 0, r = SCREEN_WIDTH - 1;
        // Neither scan needs a bounds check: memcmp found a difference in this row, so each stops
        // at a differing pixel at the latest.
        while (a[l] == b[l])
            l++;
        while (a[r] == b[r])
            r--;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0)
        return {0, 0, 0, 0};
    // The edges are inclusive, hence the + 1: columns 10 to 12 make a width of 3.
    return {left, top, right - left + 1, bottom - top + 1};
}

namespace {

ColorMapObject *colour_map(const Dac &dac)
{
    GifColorType colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = {dac_to_8bit(dac[3 * i]), dac_to_8bit(dac[3 * i + 1]), dac_to_8bit(dac[3 * i + 2])};
    return GifMakeMapObject(256, colours);
}

}  // namespace

GifRecorder::~GifRecorder()
{
    finish_pictures(false);
    std::string ignored;
    close(ignored);
}

namespace {

int write_gif(GifFileType *gif, const GifByteType *data, int size)
{
    // No file: the recording is being dropped, and what giflib ends it with
    // (its trailer) goes nowhere -- a stream gets not one byte.
    if (gif->UserData == nullptr)
        return size;
    return static_cast<OutputFile *>(gif->UserData)->write(data, std::size_t(size)) ? size : 0;
}

}  // namespace

bool GifRecorder::open(const std::string &path, std::string &error)
{
    if (!file_.open(path, error))
        return false;
    int code = 0;
    gif_ = EGifOpen(&file_, write_gif, &code);
    if (gif_ == nullptr) {
        file_.discard();
        error = "cannot write " + path + ": " + GifErrorString(code);
        return false;
    }
    EGifSetGifVersion(gif_, true);
    return true;
}

void GifRecorder::shown(const uint8_t *pixels, const Dac &dac, uint64_t at)
{
    now_ = at;
    if (have_pending_ && dac == pending_dac_ && std::memcmp(pixels, pending_.data(), SCREEN_BYTES) == 0)
        return;  // the same picture: it stays up longer
    if (have_pending_)
        emit(now_);
    pending_.assign(pixels, pixels + SCREEN_BYTES);
    pending_dac_ = dac;
    pending_from_ = now_;
    have_pending_ = true;
}

// Writes the pending picture, shown until refresh `until`.
void GifRecorder::emit(uint64_t until)
{
    have_pending_ = false;
    if (gif_ == nullptr || failed_)
        return;
    slow_down();
    bool ok = true;
    Rect rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    ColorMapObject *local = nullptr;
    if (images_ == 0) {
        global_dac_ = pending_dac_;
        ColorMapObject *global = colour_map(global_dac_);
        ok = EGifPutScreenDesc(gif_, SCREEN_WIDTH, SCREEN_HEIGHT, 8, 0, global) == GIF_OK;
        GifFreeMapObject(global);
        // Loop for ever (the application extension browsers read).
        static const unsigned char loop[3] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
             EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    } else if (pending_dac_ != written_dac_) {
        if (pending_dac_ != global_dac_)
            local = colour_map(pending_dac_);
    } else {
        rect = changed_rect(written_.data(), pending_.data());
        if (rect.w == 0)
            rect = {0, 0, 1, 1};  // an image holds one pixel at least
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = std::min(gif_delay(pending_from_, until), 65535);  // the field is 16 bits
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = ok && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif_, rect.x, rect.y, rect.w, rect.h, false, local) == GIF_OK;
    for (int y = rect.y; ok && y < rect.y + rect.h; y++)
        ok = EGifPutLine(gif_, pending_.data() + y * SCREEN_WIDTH + rect.x, rect.w) == GIF_OK;
    if (local) {
        GifFreeMapObject(local);
        // giflib 5.2.1 keeps its own copy of an image's colour map until the
        // next image has one, and loses it when that image has none: it is
        // freed here, once the image is written.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    failed_ = !ok;
    if (failed_)
        give_up();
    written_.swap(pending_);
    written_dac_ = pending_dac_;
    images_++;
}

bool GifRecorder::close(std::string &error)
{
    finish_pictures();
    if (gif_ == nullptr)
        return true;
    if (have_pending_)
        emit(now_ + 1);
    int code = 0;
    bool ok = images_ == 0 || (EGifCloseFile(gif_, &code) == GIF_OK && !failed_);
    if (images_ == 0) {
        // The display never left text mode: there is nothing to show, and
        // no file is left, as with a screenshot.
        gif_->UserData = nullptr;
        EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        file_.discard();
        return true;
    }
    gif_ = nullptr;
    if (!ok || file_.failed()) {
        error = file_.failed()
                    ? file_.error()
                    : "cannot write " + file_.path() + (code ? std::string(": ") + GifErrorString(code) : "");
        file_.discard();
        return false;
    }
    return file_.commit(error);
}

}  // namespace host
