// motion.h -- the blobs of every frame, as the demo itself places them, and
// the renderer's instrumented twin. Shared by the benchmarks and the tests.

#ifndef BENCH_MOTION_H
#define BENCH_MOTION_H

#include <array>
#include <cstdint>
#include <vector>

#include "field/field.h"
#include "pcvideo/pcvideo_entry.h"

using Blobs = std::array<Ball, BALL_COUNT>;

// Runs the demo headless for `frames` frames and gives the balls each frame
// was rendered with: element k - 1 for frame k.
std::vector<Blobs> record_motion(int frames);

// The first frame of the motion's cycle, and its length (frames 142 .. 377).
constexpr int FIRST_CYCLE_FRAME = int(LOOP_FIRST_FRAME);
constexpr int CYCLE_FRAMES = int(LOOP_LAST_FRAME - LOOP_FIRST_FRAME + 1);

// field.cpp built with FIELD_INSTRUMENTED under these names.
extern Ball counted_balls[BALL_COUNT];
void render_field_counted(void);
extern uint32_t field_evaluations;
extern uint32_t field_largest_drawn;

#endif
