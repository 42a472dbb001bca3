// recording_check -- what a GIF recording of a run shows, refresh by
// refresh, held against the demo's own frames from a headless run.
//   recording_check FILE.gif [--strict]
// Every image is matched to the frame it shows, whole, or found torn (its
// first banks one frame, the rest another). A line of figures goes to
// standard output. Exit 0 when no image is torn or unknown and the frames
// only go forward; with --strict also every frame from the first to the
// last one shown for exactly one refresh (the run's ends apart).

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/frame.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"

using namespace host;

namespace {

uint64_t fnv(const uint8_t *p, std::size_t n)
{
    uint64_t h = 1469598103934665603u;
    for (std::size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211u;
    return h;
}

// The banks every frame presents, hashed one by one. When presentation k
// begins, video memory holds frame k - 1 whole.
struct FrameBanks : Observer {
    std::vector<std::array<uint64_t, FULL_BANKS>> frames;  // element k: frame k (0: the opening screen)
    FrameClock clock;
    void mode_change(Machine &pc, VideoMode from, VideoMode to) override
    {
        if (from == VideoMode::Vbe101)
            take(pc);
        clock.mode_change(to);
    }
    void window_moved(Machine &pc, uint16_t bank) override
    {
        if (clock.window_moved(bank) && clock.on_screen() >= 0)
            take(pc);
    }
    void take(Machine &pc)
    {
        std::array<uint64_t, FULL_BANKS> h;
        for (uint32_t b = 0; b < FULL_BANKS; b++)
            h[b] = fnv(pc.vram() + b * BANK_BYTES, BANK_BYTES);
        frames.push_back(h);
    }
};

// Refresh r begins at (r x 1680 + 503) / 1007 hundredths of a second, as
// the recorder rounds it: a strictly growing count, so the delays give the
// refreshes back.
uint64_t refresh_at(uint64_t hundredths)
{
    uint64_t r = hundredths * 1007 / 1680;
    while ((r * 1680 + 503) / 1007 < hundredths)
        r++;
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_check FILE.gif [--strict]\n");
        return 2;
    }
    bool strict = argc > 2 && std::strcmp(argv[2], "--strict") == 0;
    int code = 0;
    GifFileType *gif = DGifOpenFileName(argv[1], &code);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "recording_check: %s: %s\n", argv[1], GifErrorString(gif ? gif->Error : code));
        return 1;
    }
    const int images = gif->ImageCount;

    Machine pc({DEFAULT_MEMORY_KIB, false});
    FrameBanks banks;
    FrameLimit limit(uint64_t(images) + 380);  // a frame per refresh at the most, a loop after the first leg
    pc.attach(&limit);
    pc.attach(&banks);
    run_program(pc, pcvideo_main);
    std::unordered_map<uint64_t, std::vector<int>> by_bank[FULL_BANKS];
    for (std::size_t k = 0; k < banks.frames.size(); k++)
        for (uint32_t b = 0; b < FULL_BANKS; b++)
            by_bank[b][banks.frames[k][b]].push_back(int(k));

    std::vector<uint8_t> canvas(SCREEN_BYTES, 0);
    uint64_t hundredths = 0;
    int previous = -1, torn = 0, unknown = 0, backward = 0, one_step = 0, skips = 0, repeats = 0;
    int first = -1, first_frame = -1, last = -1;
    for (int i = 0; i < images; i++) {
        const SavedImage &image = gif->SavedImages[i];
        const GifImageDesc &d = image.ImageDesc;
        for (int y = 0; y < d.Height; y++)
            std::memcpy(&canvas[(d.Top + y) * SCREEN_WIDTH + d.Left], image.RasterBits + y * d.Width, d.Width);
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        uint64_t from = refresh_at(hundredths);
        hundredths += control.DelayTime;
        uint64_t shown = refresh_at(hundredths) - from;

        // The frame after `previous` whose banks all equal this picture's.
        uint64_t h[FULL_BANKS];
        for (uint32_t b = 0; b < FULL_BANKS; b++)
            h[b] = fnv(canvas.data() + b * BANK_BYTES, BANK_BYTES);
        int frame = -1;
        bool split = false;
        auto it = by_bank[0].find(h[0]);
        for (int k : it == by_bank[0].end() ? std::vector<int>{} : it->second) {
            int newest = k, oldest = k;
            for (uint32_t b = 1; b < FULL_BANKS; b++)
                if (banks.frames[k][b] != h[b]) {
                    // banks b.. of another frame: a presentation cut
                    oldest = -1;
                    for (int j : by_bank[b][h[b]])
                        if (j != k)
                            oldest = j;
                    break;
                }
            if (oldest == newest && k >= previous) {
                frame = k;
                break;
            }
            if (oldest >= 0 && oldest != newest)
                split = true;
        }
        if (frame < 0) {
            (split ? torn : unknown)++;
            std::printf("image %d: %s\n", i, split ? "torn" : "no frame of the run");
            continue;
        }
        if (frame >= 1 && first < 0)
            first = i, first_frame = frame;
        if (previous >= 0 && frame < previous)
            backward++;
        else if (previous >= 0 && frame == previous + 1)
            one_step++;
        else if (previous >= 0 && frame > previous + 1)
            skips++, std::printf("image %d: frame %d after %d\n", i, frame, previous);
        bool end = i == images - 1;
        if (frame >= 1 && shown != 1 && !end)
            repeats++, std::printf("image %d: frame %d for %llu refreshes\n", i, frame, (unsigned long long)shown);
        previous = frame;
        last = frame;
    }
    std::printf(
        "%d images, frames %d to %d: %d steps of one frame, %d skips, %d repeated pictures, %d torn, %d "
        "unknown, %d backward\n",
        images, first_frame, last, one_step, skips, repeats, torn, unknown, backward);
    DGifCloseFile(gif, &code);
    bool ok = torn == 0 && unknown == 0 && backward == 0;
    if (strict)
        ok = ok && skips == 0 && repeats == 0;
    return ok ? 0 : 1;
}
