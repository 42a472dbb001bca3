// field_tables.h -- what the tests of the field's renderers share: a
// renderer's frame over given bytes, and random ball tables with strengths
// at the edges of the fast renderers' exactness. Header only: the aarch64
// check (field_arm_check.cpp) is built outside CMake.

#ifndef TESTS_FIELD_TABLES_H
#define TESTS_FIELD_TABLES_H

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "field/field.h"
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

#endif
