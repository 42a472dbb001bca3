// frame_bench.cpp -- where one frame's time goes: every stage of the frame
// loop, the emulated adapter behind it, and the scan-out a window shows.
//
// Each figure is a time per frame ("frame_us") and its share of one
// 59.94 Hz refresh of 16.68 ms ("refresh_%"). The renderer's
// cases also give "evaluated": pixels evaluated per frame, counted by the
// renderer's instrumented build over the same frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "field/field.h"
#include "field/field_fast.h"
#include "frame/frame.h"
#include "frame/palette.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "output/scanout.h"
#include "pcvideo/pcvideo_entry.h"
#include "support/motion.h"

namespace {

constexpr double REFRESH_HZ = 59.94;

const std::vector<Blobs> &motion()
{
    static const std::vector<Blobs> frames = record_motion(FIRST_CYCLE_FRAME + CYCLE_FRAMES - 1);
    return frames;
}

// The frames of one whole cycle: 142 .. 377.
std::vector<Blobs> cycle()
{
    const auto &all = motion();
    return {all.begin() + (FIRST_CYCLE_FRAME - 1), all.begin() + (FIRST_CYCLE_FRAME - 1 + CYCLE_FRAMES)};
}

uint32_t evaluations(const Blobs &blobs)
{
    static std::vector<uint8_t> scratch(FRAME_BYTES);
    uint8_t *const before = frame;
    frame = scratch.data();
    std::copy(blobs.begin(), blobs.end(), counted_balls);
    field_evaluations = 0;
    render_field_counted();
    frame = before;
    return field_evaluations;
}

// The busiest frame of the cycle: all three blobs close together.
Blobs busiest()
{
    std::vector<Blobs> frames = cycle();
    return *std::max_element(frames.begin(), frames.end(),
                             [](const Blobs &a, const Blobs &b) { return evaluations(a) < evaluations(b); });
}

// "refresh_%": the time of one iteration as a share of one refresh, from
// the wall time of the whole timed loop.
struct Share {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void report(benchmark::State &state, double frames_per_iteration = 1) const
    {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double per_frame = seconds / (double(state.iterations()) * frames_per_iteration);
        state.counters["refresh_%"] = 100 * per_frame * REFRESH_HZ;
        state.counters["frame_us"] = 1e6 * per_frame;
    }
};

// A frame of our own for the renderer; the emulated PC for the rest.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(FRAME_BYTES);
    Frame() { frame = pixels.data(); }
    ~Frame() { frame = nullptr; }
};

// The renderer of the field to time: the benchmark's argument.
void choose_renderer(benchmark::State &state)
{
    auto r = FieldRenderer(state.range(0));
    set_field_renderer(r);
    state.SetLabel(field_renderer_name(r));
}

void render(benchmark::State &state, const std::vector<Blobs> &frames)
{
    choose_renderer(state);
    Frame f;
    double counted = 0;
    for (const Blobs &b : frames)
        counted += evaluations(b);
    std::size_t k = 0;
    Share share;
    for (auto _ : state) {
        std::copy(frames[k].begin(), frames[k].end(), balls);
        clear_frame(0);  // as the loop does; its own cost is BM_ClearFrame
        render_field();
        benchmark::ClobberMemory();
        k = k + 1 == frames.size() ? 0 : k + 1;
    }
    share.report(state);
    state.counters["evaluated"] = counted / double(frames.size());
    state.counters["ns_per_eval"] = 1000 * state.counters["frame_us"] / state.counters["evaluated"];
    set_field_renderer(FIELD_AUTO);
}

void BM_RenderFieldCycle(benchmark::State &state)
{
    render(state, cycle());
}
void BM_RenderFieldFirstFrame(benchmark::State &state)
{
    render(state, {motion()[0]});
}
void BM_RenderFieldBusiest(benchmark::State &state)
{
    render(state, {busiest()});
}

void BM_ClearFrame(benchmark::State &state)
{
    Frame f;
    Share share;
    for (auto _ : state) {
        clear_frame(0);
        benchmark::ClobberMemory();
    }
    share.report(state);
}

// The presentations into the emulated adapter, retrace wait included: in
// virtual time it costs the status polls of one refresh.
struct Adapter {
    host::Machine pc{{host::DEFAULT_MEMORY_KIB, false}};
    host::Installed installed{pc};
    Adapter()
    {
        init_video();
        clear_frame(0);
    }
    ~Adapter() { shutdown_video(); }
};

void present(benchmark::State &state, void (*presentation)())
{
    Adapter a;
    Share share;
    for (auto _ : state)
        presentation();
    share.report(state);
}

void BM_PresentUpper(benchmark::State &state)
{
    present(state, present_upper);
}
void BM_PresentFull(benchmark::State &state)
{
    present(state, present_full);
}

// Video memory through the DAC into 32-bit pixels, as the window shows it
// at scale 1 and 2: frames 142 and 143 of the motion in turn, each after the
// other, so that every call converts what one frame changes.
void BM_ScanOut(benchmark::State &state)
{
    const int scale = int(state.range(0));
    const std::vector<Blobs> frames = {cycle()[0],
                                       cycle()[1]};  // before the adapter: the recording run ends its own frame
    Adapter a;
    build_palette();
    std::vector<uint32_t> target(host::SCREEN_BYTES * scale * scale);
    host::ScanOut scan;
    std::vector<std::vector<uint8_t>> screens;
    for (const Blobs &b : frames) {
        std::copy(b.begin(), b.end(), balls);
        clear_frame(0);
        render_field();
        screens.emplace_back(frame, frame + FRAME_BYTES);
    }
    std::size_t k = 0;
    Share share;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scan.scan(screens[k].data(), a.pc.dac(), {target.data(), 640 * scale, scale}));
        k = k + 1 == screens.size() ? 0 : k + 1;
    }
    share.report(state);
}

// The same with a new DAC every time: the whole screen converted.
void BM_ScanOutWhole(benchmark::State &state)
{
    Adapter a;
    build_palette();
    std::vector<uint32_t> target(host::SCREEN_BYTES);
    host::ScanOut scan;
    Share share;
    for (auto _ : state) {
        scan.invalidate();
        benchmark::DoNotOptimize(scan.scan(a.pc.vram(), a.pc.dac(), {target.data(), 640, 1}));
    }
    share.report(state);
}

// Whole headless runs of the demo, frame loop and emulated PC together;
// the figures are per frame.
void BM_HeadlessFrame(benchmark::State &state)
{
    set_field_renderer(FieldRenderer(state.range(1)));
    state.SetLabel(field_renderer_name(FieldRenderer(state.range(1))));
    const int frames = int(state.range(0));
    Share share;
    for (auto _ : state) {
        host::Machine pc({host::DEFAULT_MEMORY_KIB, false});
        host::FrameLimit limit{uint64_t(frames)};
        pc.attach(&limit);
        host::run_program(pc, pcvideo_main);
    }
    share.report(state, frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    set_field_renderer(FIELD_AUTO);
}

}  // namespace

// Every renderer of the field side by side: reference, double, vector, avx2,
// table.
#define EVERY_RENDERER ->DenseRange(FIELD_REFERENCE, FIELD_TABLE)
BENCHMARK(BM_RenderFieldCycle) EVERY_RENDERER;
BENCHMARK(BM_RenderFieldFirstFrame) EVERY_RENDERER;
BENCHMARK(BM_RenderFieldBusiest) EVERY_RENDERER;
BENCHMARK(BM_ClearFrame);
BENCHMARK(BM_PresentUpper);
BENCHMARK(BM_PresentFull);
BENCHMARK(BM_ScanOut)->Arg(1)->Arg(2);
BENCHMARK(BM_ScanOutWhole);
BENCHMARK(BM_HeadlessFrame)
    ->Args({236, FIELD_REFERENCE})
    ->Args({236, FIELD_AUTO})
    ->Args({2360, FIELD_AUTO})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
