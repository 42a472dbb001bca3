// The field's renderers on another machine: built for aarch64 and run under
// qemu by field_arm_run.sh, where the vector renderer is the compiler's
// vectors on NEON, with its own lane bits and byte stores. Every renderer
// against the reference, byte for byte, over a frame of random bytes: the
// demo's motion (motion_dump's lines on stdin), then random ball tables
// with strengths at the edges.
//   field_arm_check < MOTION

#include <cstdio>
#include <random>
#include <vector>

#include "field/field.h"
#include "field/field_fast.h"
#include "frame/frame.h"
#include "tests/field_tables.h"

uint8_t *frame;

namespace {

struct Named {
    const char *name;
    Renderer render;
};

const Named RENDERERS[] = {
    {"double", render_field_double},
    {"vector", render_field_vector},
    {"auto", render_field},
};

// False, with a line, where a renderer differs from the reference.
bool same(const Ball (&table)[BALL_COUNT], const std::vector<uint8_t> &start, const char *what, int n)
{
    const std::vector<uint8_t> expect = rendered(render_field_reference, table, start);
    for (const Named &r : RENDERERS)
        if (rendered(r.render, table, start) != expect) {
            std::printf("FAIL: %s, %s %d (strengths %u, %u, %u)\n", r.name, what, n, table[0].strength,
                        table[1].strength, table[2].strength);
            return false;
        }
    return true;
}

}  // namespace

int main()
{
    std::mt19937 random(20261222);
    std::vector<uint8_t> start(FRAME_BYTES);
    for (uint8_t &p : start)
        p = uint8_t(random());

    if (field_renderer_for_balls() != FIELD_VECTOR) {
        std::printf("FAIL: the renderer chosen is %s, not vector\n", field_renderer_name(field_renderer_for_balls()));
        return 1;
    }
    int frames = check_motion(
        [&](const Ball(&table)[BALL_COUNT], const char *what, int n) { return same(table, start, what, n); });
    if (frames < 0)
        return 1;

    const int tables = 500;
    for (int n = 0; n < tables; n++) {
        Ball table[BALL_COUNT];
        random_table(random, n, table);
        if (!same(table, start, "table", n))
            return 1;
    }
    std::printf(
        "aarch64: double, vector (NEON) and auto draw the reference's bytes over %d frames of the motion "
        "and %d random tables\n",
        frames, tables);
    return 0;
}
