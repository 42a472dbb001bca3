// The host's fast renderers against the reference, byte for byte: over the
// demo's own motion, on frames of random bytes, and on thousands of random
// ball tables with strengths at the edges of their exactness.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "field/field.h"
#include "field/field_fast.h"
#include "field/field_table.h"
#include "frame/frame.h"
#include "support/motion.h"
#include "tests/field_tables.h"

namespace {

struct Named {
    const char *name;
    Renderer render;
};

const Named RENDERERS[] = {
    {"double", render_field_double}, {"vector", render_field_vector}, {"avx2", render_field_avx2},
    {"table", render_field_table},   {"auto", render_field},
};

// Where two frames first differ, for the message.
std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    return "pixel (" + std::to_string(at % FRAME_WIDTH) + ", " + std::to_string(at / FRAME_WIDTH) + ")";
}

class FastField : public ::testing::Test {
protected:
    void TearDown() override { set_field_renderer(FIELD_AUTO); }
    std::mt19937 random{20261222};
    std::vector<uint8_t> noise()
    {
        std::vector<uint8_t> pixels(FRAME_BYTES);
        for (uint8_t &p : pixels)
            p = uint8_t(random());
        return pixels;
    }
};

}  // namespace

TEST_F(FastField, EveryRendererDrawsTheMotionByteForByte)
{
    const std::vector<Blobs> motion = record_motion(FIRST_CYCLE_FRAME + CYCLE_FRAMES - 1);
    ASSERT_EQ(motion.size(), 377u);
    const std::vector<uint8_t> cleared(FRAME_BYTES, 0), filled = noise();
    for (std::size_t k = 0; k < motion.size(); k++) {
        Ball table[BALL_COUNT] = {motion[k][0], motion[k][1], motion[k][2]};
        // A frame of random bytes shows that nothing else is written.
        for (const std::vector<uint8_t> *start : {&cleared, &filled}) {
            std::vector<uint8_t> expect = rendered(render_field_reference, table, *start);
            for (const Named &r : RENDERERS) {
                std::vector<uint8_t> got = rendered(r.render, table, *start);
                ASSERT_TRUE(got == expect) << r.name << ", frame " << k + 1 << ": " << first_difference(got, expect);
            }
        }
    }
}

// 3000 random tables in six parts of 500, so that CTest spreads them; each
// part draws the tables before its own too, so the tables are the same
// however the parts run.
class FastFieldPart : public FastField, public ::testing::WithParamInterface<int> {};

TEST_P(FastFieldPart, RandomTablesAndEdgeStrengthsAreExact)
{
    constexpr int TABLES = 3000, PART = 500;
    const std::vector<uint8_t> start = noise();
    for (int n = 0; n < (GetParam() + 1) * PART && n < TABLES; n++) {
        Ball table[BALL_COUNT];
        random_table(random, n, table);
        if (n < GetParam() * PART)
            continue;
        if (n % 7 == 0)  // three on one centre: the sums of 3 x S, wrapping
            table[1].x = table[2].x = table[0].x, table[1].y = table[2].y = table[0].y;
        std::vector<uint8_t> expect = rendered(render_field_reference, table, start);
        for (const Named &r : RENDERERS) {
            std::vector<uint8_t> got = rendered(r.render, table, start);
            ASSERT_TRUE(got == expect) << r.name << ", table " << n << " (strengths " << table[0].strength << ", "
                                       << table[1].strength << ", " << table[2].strength
                                       << "): " << first_difference(got, expect);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Tables, FastFieldPart, ::testing::Range(0, 6));

// Squares against the frame's edges, side by side with no gap, one column
// apart, overlapping by one column, on one row band or offset by a row:
// where the row renderers join and split the columns they sum and walk.
TEST_F(FastField, SquaresAtTheEdgesAndSideBySide)
{
    const uint32_t s = 34000;
    const Ball tables[][BALL_COUNT] = {
        {{s, 60, 60}, {s, 580, 420}, {s, 320, 240}},           // the corners of the precondition
        {{s, 60, 240}, {s, 180, 240}, {s, 300, 240}},          // touching: 0..119, 120..239, 240..359
        {{s, 60, 240}, {s, 181, 240}, {s, 302, 241}},          // a column apart, a row down
        {{s, 60, 240}, {s, 179, 240}, {s, 298, 239}},          // overlapping by one column
        {{s, 67, 100}, {s, 68, 100}, {s, 69, 101}},            // first columns 7, 8, 9: across a block edge
        {{s, 124, 300}, {s, 128, 359}, {s, 575, 300}},         // words: first columns 64, 68, 515
        {{s, 580, 60}, {s, 579, 420}, {s, 59, 240}},           // the right edge; one not scanned
        {{1u << 23, 320, 240}, {1, 321, 241}, {0, 322, 242}},  // sums far past 2^15 beside tiny ones
    };
    const std::vector<uint8_t> start = noise();
    for (std::size_t n = 0; n < std::size(tables); n++) {
        std::vector<uint8_t> expect = rendered(render_field_reference, tables[n], start);
        for (const Named &r : RENDERERS) {
            std::vector<uint8_t> got = rendered(r.render, tables[n], start);
            ASSERT_TRUE(got == expect) << r.name << ", table " << n << ": " << first_difference(got, expect);
        }
    }
}

// The tables' renderer on tables it draws itself (equal_strength_table).
TEST_F(FastField, TablesOnRandomCentresAndEqualStrengths)
{
    const std::vector<uint8_t> start = noise();
    for (int n = 0; n < 1500; n++) {
        Ball table[BALL_COUNT];
        equal_strength_table(random, n, table);
        uint32_t s = table[0].strength;
        std::copy(std::begin(table), std::end(table), balls);
        ASSERT_TRUE(field_table_fits());
        std::vector<uint8_t> expect = rendered(render_field_reference, table, start);
        std::vector<uint8_t> got = rendered(render_field_table, table, start);
        ASSERT_TRUE(got == expect) << "table " << n << " (strength " << s << ", centres " << table[0].x << ","
                                   << table[0].y << " " << table[1].x << "," << table[1].y << " " << table[2].x << ","
                                   << table[2].y << "): " << first_difference(got, expect);
    }
}

TEST_F(FastField, TheChoiceFallsBackWhereItMust)
{
#if defined(__x86_64__) || defined(__i386__)
    const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    Ball demo[BALL_COUNT] = {{34000, 80, 258}, {34000, 350, 284}, {34000, 540, 217}};
    std::copy(std::begin(demo), std::end(demo), balls);
    set_field_renderer(FIELD_AUTO);
    EXPECT_EQ(field_renderer_for_balls(), avx2 ? FIELD_AVX2 : FIELD_VECTOR);
    for (FieldRenderer r : {FIELD_REFERENCE, FIELD_DOUBLE, FIELD_VECTOR}) {
        set_field_renderer(r);
        EXPECT_EQ(field_renderer_for_balls(), r) << field_renderer_name(r);
    }
    set_field_renderer(FIELD_AVX2);
    EXPECT_EQ(field_renderer_for_balls(), avx2 ? FIELD_AVX2 : FIELD_VECTOR);
    // A strength float cannot divide exactly: the reference.
    balls[1].strength = 1u << 24;
    for (FieldRenderer r : {FIELD_AUTO, FIELD_AVX2, FIELD_VECTOR}) {
        set_field_renderer(r);
        EXPECT_EQ(field_renderer_for_balls(), FIELD_REFERENCE) << field_renderer_name(r);
    }
    set_field_renderer(FIELD_DOUBLE);
    EXPECT_EQ(field_renderer_for_balls(), FIELD_DOUBLE);
    // The tables take three equal strengths up to 34000 only.
    set_field_renderer(FIELD_TABLE);
    EXPECT_EQ(field_renderer_for_balls(), FIELD_REFERENCE);
    balls[1].strength = 34000;
    EXPECT_EQ(field_renderer_for_balls(), FIELD_TABLE);
    for (Ball &b : balls)
        b.strength = 34001;
    EXPECT_EQ(field_renderer_for_balls(), FIELD_REFERENCE);
    set_field_renderer(FIELD_REFERENCE);
    EXPECT_EQ(field_renderer_for_balls(), FIELD_REFERENCE);
}
