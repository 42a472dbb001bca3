// motion.h -- the blobs of every frame, as the demo itself places them, and
// the renderer's instrumented twin. Shared by the benchmarks and the tests.

#ifndef BENCH_MOTION_H
#define BENCH_MOTION_H

#include <array>
#include <cstdint>
#include <vector>

#include "field/field.h"

using Blobs = std::array<Ball, BALL_COUNT>;

// Runs the demo headless for `frames` frames and gives the balls each frame
// was rendered with: element k - 1 for frame k.
std::vector<Blobs> record_motion(int frames);

// The motion's first frame, and frames 142 .. 377: one whole cycle after
// the first leg.
constexpr int FIRST_CYCLE_FRAME = 142;
constexpr int CYCLE_FRAMES = 236;

// field.cpp built with FIELD_INSTRUMENTED under these names.
extern Ball counted_balls[BALL_COUNT];
void render_field_counted(void);
extern uint32_t field_evaluations;
extern uint32_t field_largest_drawn;

#endif
