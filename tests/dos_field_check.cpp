// The DOS build's field against its reference, byte for byte: the DOS
// objects themselves (i486 code, the tables' renderer with its loops in
// 486 assembly, and field.cpp as render_field_reference) in a 32-bit Linux
// program, built and run by dos_field_run.sh. Over a frame of random bytes:
// the demo's motion (motion_dump's lines on stdin), the tables the tables'
// renderer draws itself (equal strengths, centres close together), then
// random tables, which it mostly hands to the reference.
//   dos_field_check < MOTION

#include <cstdio>
#include <random>
#include <vector>

#include "field/field.h"
#include "field/field_table.h"
#include "frame/frame.h"
#include "tests/field_tables.h"

uint8_t *frame;

namespace {

// False, with a line, where render_field differs from the reference.
bool same(const Ball (&table)[BALL_COUNT], const std::vector<uint8_t> &start, const char *what, int n)
{
    if (rendered(render_field, table, start) == rendered(render_field_reference, table, start))
        return true;
    std::printf("FAIL: %s %d (strengths %u, %u, %u; centres %u,%u %u,%u %u,%u)\n", what, n, table[0].strength,
                table[1].strength, table[2].strength, table[0].x, table[0].y, table[1].x, table[1].y, table[2].x,
                table[2].y);
    return false;
}

}  // namespace

int main()
{
    std::mt19937 random(20261224);
    std::vector<uint8_t> start(FRAME_BYTES);
    for (uint8_t &p : start)
        p = uint8_t(random());

    int frames = check_motion(
        [&](const Ball(&table)[BALL_COUNT], const char *what, int n) { return same(table, start, what, n); });
    if (frames < 0)
        return 1;
    const int tables = 1500;
    for (int n = 0; n < tables; n++) {
        Ball table[BALL_COUNT];
        equal_strength_table(random, n, table);
        if (!same(table, start, "equal-strength table", n))
            return 1;
        random_table(random, n, table);
        if (!same(table, start, "random table", n))
            return 1;
    }
    std::printf(
        "DOS objects: render_field draws the reference's bytes over %d frames of the motion, %d tables "
        "of equal strengths and %d random tables\n",
        frames, tables, tables);
    return 0;
}
