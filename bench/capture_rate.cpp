// capture_rate -- the frame rate a video capture of the DOS build shows.
// Its pictures (640 x 480, 8-bit RGB, one after another on stdin, as ffmpeg
// decodes DOSBox's capture: one picture each emulated refresh) are matched
// one by one to the host build's frames of the motion: each must show the
// frame the one before showed, the next one, or -- caught while that was
// being copied -- the next one's first bytes over the rest of the one
// before. Colours are compared as the DAC's 6-bit levels, the presented
// banks 0-3 only. The first picture that is a whole frame starts the count;
// each later one that shows a new frame, whole or torn, ends that frame's
// time on screen. Prints the pictures each frame stayed, the frames between
// the first new one and the last and the rate in refreshes, and the rate
// over the whole cycles of the motion in the capture (from a first showing
// of its first frame to the last), the figure bench/dosbox_phases.sh's
// cycle predicts. Exit 1 when a picture is no frame of the demo. Run by
// bench/dosbox_capture_fps.sh.
//   ffmpeg -i CAPTURE.avi -f rawvideo -pix_fmt rgb24 - | capture_rate HZ

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "frame/frame.h"
#include "frame/palette.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"

using namespace host;

namespace {

constexpr std::size_t PRESENTED = FULL_BANKS * BANK_BYTES;  // pixels of banks 0-3
constexpr long CYCLE_LENGTH = long(LOOP_LAST_FRAME - LOOP_FIRST_FRAME + 1);
constexpr std::size_t PICTURE_BYTES = std::size_t(FRAME_WIDTH) * FRAME_HEIGHT * 3;

// Every frame of the motion as video memory held it whole: frames[k] for
// frame k, 0 the opening screen, up to the cycle's last.
struct Frames : Observer {
    std::vector<std::vector<uint8_t>> frames;
    FrameClock clock;
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock.mode_change(to); }
    void window_moved(Machine &pc, uint16_t bank) override
    {
        if (clock.window_moved(bank) && clock.on_screen() == int64_t(frames.size()))
            frames.emplace_back(pc.vram(), pc.vram() + PRESENTED);
    }
};

// The frame after k: the cycle's first after its last.
int64_t after(int64_t k)
{
    return k == LOOP_LAST_FRAME ? LOOP_FIRST_FRAME : k + 1;
}

uint64_t hash_levels(const uint8_t *levels, std::size_t n)
{
    uint64_t h = 14695981039346656037u;
    for (std::size_t i = 0; i < n; i++)
        h = (h ^ levels[i]) * 1099511628211u;
    return h;
}

class Matcher {
public:
    explicit Matcher(std::vector<std::vector<uint8_t>> frames) : frames_(std::move(frames))
    {
        std::copy_n(palette, 768, levels_.begin());
        std::vector<uint8_t> rgb(PRESENTED * 3);
        for (std::size_t k = 0; k < frames_.size(); k++) {
            for (std::size_t p = 0; p < PRESENTED; p++)
                std::copy_n(&levels_[frames_[k][p] * 3], 3, &rgb[p * 3]);
            by_hash_.emplace(hash_levels(rgb.data(), rgb.size()), int64_t(k));
        }
    }
    // The frame a picture (as levels) shows whole, -1 none.
    int64_t find(const uint8_t *picture) const
    {
        auto at = by_hash_.find(hash_levels(picture, PRESENTED * 3));
        return at != by_hash_.end() && whole(picture, at->second) ? at->second : -1;
    }
    // How many pixels from the start equal frame k's, and from the end.
    std::size_t from_start(const uint8_t *picture, int64_t k) const
    {
        std::size_t p = 0;
        while (p < PRESENTED && same(picture, k, p))
            p++;
        return p;
    }
    std::size_t from_end(const uint8_t *picture, int64_t k) const
    {
        std::size_t n = 0;
        while (n < PRESENTED && same(picture, k, PRESENTED - 1 - n))
            n++;
        return n;
    }
    bool whole(const uint8_t *picture, int64_t k) const { return from_start(picture, k) == PRESENTED; }
    // Frame k's first pixels over frame k - 1's last, with at least one of
    // each.
    bool torn(const uint8_t *picture, int64_t before, int64_t k) const
    {
        std::size_t head = from_start(picture, k);
        return head > 0 && head < PRESENTED && head + from_end(picture, before) >= PRESENTED;
    }

private:
    bool same(const uint8_t *picture, int64_t k, std::size_t p) const
    {
        const uint8_t *colour = &levels_[frames_[std::size_t(k)][p] * 3];
        return picture[p * 3] == colour[0] && picture[p * 3 + 1] == colour[1] && picture[p * 3 + 2] == colour[2];
    }
    std::vector<std::vector<uint8_t>> frames_;
    std::array<uint8_t, 768> levels_{};
    std::multimap<uint64_t, int64_t> by_hash_;
};

}  // namespace

int main(int argc, char **argv)
{
    double hz = argc == 2 ? std::atof(argv[1]) : 0;
    if (argc != 2 || !(hz > 1)) {
        std::fprintf(stderr, "usage: capture_rate HZ < PICTURES (640x480 rgb24)\n");
        return 2;
    }
    Machine pc({DEFAULT_MEMORY_KIB, false});
    Installed installed(pc);
    Frames recorded;
    FrameLimit limit(uint64_t(LOOP_LAST_FRAME) + 1);
    pc.attach(&limit);
    pc.attach(&recorded);
    run_program(pc, pcvideo_main);
    if (recorded.frames.size() != std::size_t(LOOP_LAST_FRAME) + 1) {
        std::fprintf(stderr, "capture_rate: the host build gave %zu frames\n", recorded.frames.size());
        return 1;
    }
    // A frame alike to the one before it would not be seen to come.
    for (int64_t k = 1; k <= LOOP_LAST_FRAME; k++)
        if (recorded.frames[std::size_t(k)] == recorded.frames[std::size_t(after(k))]) {
            std::fprintf(stderr, "capture_rate: frames %lld and %lld are alike\n", static_cast<long long>(k),
                         static_cast<long long>(after(k)));
            return 1;
        }
    const Matcher matcher(std::move(recorded.frames));

    std::vector<uint8_t> picture(PICTURE_BYTES);
    int64_t shown = -1;           // the frame on screen
    long pictures = 0, torn = 0;  // pictures read; new frames caught torn
    long first_new = -1, last_new = -1, frames = 0;
    std::map<long, long> stays;      // pictures a frame stayed: how many frames
    std::vector<long> cycle_starts;  // where the cycle's first frame came
    while (std::fread(picture.data(), 1, PICTURE_BYTES, stdin) == PICTURE_BYTES) {
        long at = pictures++;
        for (uint8_t &channel : picture)
            channel >>= 2;
        if (shown < 0) {  // until a whole frame
            shown = matcher.find(picture.data());
            continue;
        }
        if (matcher.whole(picture.data(), shown))
            continue;
        int64_t next = after(shown);
        bool whole = matcher.whole(picture.data(), next);
        if (!whole && !matcher.torn(picture.data(), shown, next)) {
            std::fprintf(stderr, "capture_rate: picture %ld is neither frame %lld nor %lld\n", at + 1,
                         static_cast<long long>(shown), static_cast<long long>(next));
            return 1;
        }
        torn += !whole;
        if (next == LOOP_FIRST_FRAME)
            cycle_starts.push_back(at);
        if (first_new >= 0)
            stays[at - last_new]++, frames++;
        else
            first_new = at;
        last_new = at;
        shown = next;
    }
    if (frames == 0) {
        std::fprintf(stderr, "capture_rate: %ld pictures, fewer than two new frames\n", pictures);
        return 1;
    }
    double refreshes = double(last_new - first_new) / double(frames);
    std::printf("%ld pictures; %ld frames in %ld refreshes (%.2f s) = %.2f frames/s, %.3f refreshes a frame;", pictures,
                frames, last_new - first_new, double(last_new - first_new) / hz, hz / refreshes, refreshes);
    std::printf(" on screen for");
    for (const auto &[n, count] : stays)
        std::printf(" %ld refresh%s: %ld,", n, n == 1 ? "" : "es", count);
    std::printf(" torn: %ld\n", torn);
    if (cycle_starts.size() >= 2) {
        long cycles = long(cycle_starts.size()) - 1, spent = cycle_starts.back() - cycle_starts.front();
        std::printf("over %ld whole cycle%s of the motion: %ld frames in %ld refreshes = %.2f frames/s\n", cycles,
                    cycles == 1 ? "" : "s", cycles * CYCLE_LENGTH, spent,
                    hz * double(cycles * CYCLE_LENGTH) / double(spent));
    }
    return 0;
}
