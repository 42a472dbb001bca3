// field_tables.h -- what the tests of the field's renderers share: a
// renderer's frame over given bytes, and random ball tables with strengths
// at the edges of the fast renderers' exactness. Header only: the aarch64
// check (field_arm_check.cpp) is built outside CMake.

#ifndef TESTS_FIELD_TABLES_H
#define TESTS_FIELD_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <vector>

#include "field/field.h"
#include "field/field_table.h"
#include "frame/frame.h"

using Renderer = void (*)(void);

// The frame after `render` over `start`, with `table` as the balls.
inline std::vector<uint8_t> rendered(Renderer render, const Ball (&table)[BALL_COUNT],
                                     const std::vector<uint8_t> &start)
{
    std::vector<uint8_t> pixels = start;
    std::copy(std::begin(table), std::end(table), balls);
    frame = pixels.data();
    render();
    frame = nullptr;
    return pixels;
}

// Table n of a run: mostly inside the renderer's precondition, now and then
// a square left of column 0 or above row 0, which is not scanned; every
// other one with strengths at the edges (0, 1, 2^16, 2^21, 2^24 - 1, 2^24,
// 2^32 - 1), the rest any 32-bit strength.
inline void random_table(std::mt19937 &random, int n, Ball (&table)[BALL_COUNT])
{
    const uint32_t edges[] = {0, 1, 34000, 1u << 16, 1u << 21, (1u << 24) - 1, 1u << 24, 0xFFFFFFFFu};
    for (Ball &b : table) {
        b.x = n % 10 == 0 ? uint32_t(random() % 60) : 60 + random() % 521;
        b.y = n % 10 == 1 ? uint32_t(random() % 60) : 60 + random() % 361;
        b.strength = n % 2 ? edges[random() % std::size(edges)] : uint32_t(random());
    }
}

// The demo's motion, motion_dump's lines on standard input, each frame's
// table given to same(table, "frame", n) in turn: the number of frames, or
// -1 (with a line) where same() says false or there is no motion.
template <typename Same> int check_motion(Same same)
{
    int frames = 0;
    for (Ball table[BALL_COUNT];; frames++) {
        int got = 0;
        for (Ball &b : table)
            got += std::scanf("%u %u %u", &b.strength, &b.x, &b.y);
        if (got != 3 * BALL_COUNT)
            break;
        if (!same(table, "frame", frames + 1))
            return -1;
    }
    if (frames == 0)
        std::printf("FAIL: no motion on stdin\n");
    return frames > 0 ? frames : -1;
}

// Table n for the tables' renderer, which draws only where the three
// strengths are equal and at most 34000: random centres, close together or
// on one centre, with strengths that change from table to table (the
// tables are made again) and the edges 1 and 34000.
inline void equal_strength_table(std::mt19937 &random, int n, Ball (&table)[BALL_COUNT])
{
    random_table(random, n, table);
    const uint32_t strengths[] = {34000, 34000, 34000, 1, TABLE_STRENGTH_MAX - 1, uint32_t(1 + random() % 34000)};
    uint32_t s = strengths[n % std::size(strengths)];
    for (Ball &b : table)
        b.strength = s;
    if (n % 5 == 2)  // centres within 40 pixels: inner parts of two blobs on one pixel
        for (int i = 1; i < BALL_COUNT; i++) {
            table[i].x = std::clamp<uint32_t>(table[0].x - 20 + random() % 40, 60, 580);
            table[i].y = std::clamp<uint32_t>(table[0].y - 20 + random() % 40, 60, 420);
        }
    if (n % 7 == 0)
        table[1].x = table[2].x = table[0].x, table[1].y = table[2].y = table[0].y;
}

#endif
