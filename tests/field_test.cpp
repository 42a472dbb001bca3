// The blob field: threshold, bands, the jump, the centre notch, the squares.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/field.h"
#include "frame/frame.h"

namespace {

constexpr uint8_t UNTOUCHED = 0xEE;

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override { frame = pixels.data(); }
    void TearDown() override { frame = nullptr; }

    void place(Ball b0, Ball b1, Ball b2)
    {
        balls[0] = b0;
        balls[1] = b1;
        balls[2] = b2;
        std::fill(pixels.begin(), pixels.end(), UNTOUCHED);
        render_field();
    }
    uint8_t at(int x, int y) const { return pixels[y * FRAME_WIDTH + x]; }

    std::vector<uint8_t> pixels = std::vector<uint8_t>(FRAME_BYTES);
};

// Row 20 is the first row of the square of blob 0, a strength-0 blob at
// (200, 80), so its scan starts at column 140. Blob 1 lies on that row at
// (144, 20) but gets no square (y < 60); only its field counts, and it sets
// the sum: strength / 4 at column 140, / 2 at 141, the whole strength at 142
// and 146, nothing at 143..145. Blob 2 sits unscanned at (30, 200).
struct FirstPixel {
    uint32_t strength;
    int expect[7];  // columns 140..146; -1 = not written
};

constexpr int NOT = -1;

// For the parameter's name in test output, in place of its raw bytes.
void PrintTo(const FirstPixel &p, std::ostream *os)
{
    *os << "strength " << p.strength;
}

class FirstPixelTest : public FieldTest, public ::testing::WithParamInterface<FirstPixel> {};

TEST_P(FirstPixelTest, SumDecidesWriteStepOrJump)
{
    const FirstPixel &p = GetParam();
    place({0, 200, 80}, {p.strength, 144, 20}, {0, 30, 200});
    for (int c = 0; c < 7; c++) {
        int got = at(140 + c, 20) == UNTOUCHED ? NOT : at(140 + c, 20);
        EXPECT_EQ(got, p.expect[c]) << "strength " << p.strength << ", column " << 140 + c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Field, FirstPixelTest,
    ::testing::Values(
        // sum 81 jumps: 141..145 are passed over though 141 and 142 hold 163 and 327;
        // the next column evaluated is 146
        FirstPixel{327, {NOT, NOT, NOT, NOT, NOT, NOT, 22}},
        // sum 82 steps: 141 and 142 are drawn, 143 (sum 0) jumps past 144..148
        FirstPixel{328, {NOT, 6, 22, NOT, NOT, NOT, NOT}},
        // exactly 100 is not drawn and the next column is evaluated
        FirstPixel{400, {NOT, 10, 30, NOT, NOT, NOT, NOT}},
        // 101..109 are drawn with index 0; 110 and 119 give 1, 120 gives 2
        FirstPixel{404, {0, 10, 30, NOT, NOT, NOT, NOT}}, FirstPixel{436, {0, 11, 33, NOT, NOT, NOT, NOT}},
        FirstPixel{440, {1, 12, 34, NOT, NOT, NOT, NOT}}, FirstPixel{476, {1, 13, 37, NOT, NOT, NOT, NOT}},
        FirstPixel{480, {2, 14, 38, NOT, NOT, NOT, NOT}},
        // the index wraps: 2659 gives 255, 2660 gives 0; 5219 gives 255, 5220 0
        FirstPixel{10636, {255, 9, 29, NOT, NOT, NOT, NOT}}, FirstPixel{10640, {0, 10, 30, NOT, NOT, NOT, NOT}},
        FirstPixel{20876, {255, 9, 29, NOT, NOT, NOT, NOT}}, FirstPixel{20880, {0, 10, 30, NOT, NOT, NOT, NOT}}),
    [](const ::testing::TestParamInfo<FirstPixel> &info) { return "strength" + std::to_string(info.param.strength); });

TEST_F(FieldTest, CentreNotchLeavesEighteenPixels)
{
    place({34000, 100, 100}, {34000, 320, 240}, {34000, 540, 380});
    for (int y = 239; y <= 241; y++)
        for (int x = 319; x <= 324; x++)
            EXPECT_EQ(at(x, y), UNTOUCHED) << x << "," << y;
    EXPECT_EQ(at(318, 240), 62);
    EXPECT_EQ(at(325, 240), 44);
    for (int y : {238, 242})
        for (int x = 319; x <= 324; x++)
            EXPECT_NE(at(x, y), UNTOUCHED) << x << "," << y;
}

TEST_F(FieldTest, ThreeBlobsOnOneCentre)
{
    place({34000, 320, 240}, {34000, 320, 240}, {34000, 320, 240});
    EXPECT_EQ(at(318, 240), 206);        // 102,000 at squared distance 4
    EXPECT_EQ(at(322, 241), UNTOUCHED);  // 102,000 too, but inside the notch
    for (int y = 239; y <= 241; y++)
        for (int x = 319; x <= 324; x++)
            EXPECT_EQ(at(x, y), UNTOUCHED) << x << "," << y;
    // The sum passes 100 out to about 63 pixels; only the square is drawn.
    EXPECT_EQ(at(260, 240), 1);
    EXPECT_EQ(at(259, 240), UNTOUCHED);
    EXPECT_EQ(at(379, 240), 1);
    EXPECT_EQ(at(380, 240), UNTOUCHED);
    EXPECT_NE(at(320, 180), UNTOUCHED);
    EXPECT_NE(at(320, 299), UNTOUCHED);
    EXPECT_EQ(at(320, 179), UNTOUCHED);
    EXPECT_EQ(at(320, 300), UNTOUCHED);
}

TEST_F(FieldTest, WritesOnlyInsideTheSquaresAndOrderDoesNotMatter)
{
    const Ball a{34000, 500, 305}, b{34000, 350, 284}, c{34000, 120, 264};
    place(a, b, c);
    const std::vector<uint8_t> first = pixels;
    auto inside = [](const Ball &ball, int x, int y) {
        return x >= int(ball.x) - 60 && x < int(ball.x) + 60 && y >= int(ball.y) - 60 && y < int(ball.y) + 60;
    };
    int written = 0;
    for (int y = 0; y < FRAME_HEIGHT; y++) {
        for (int x = 0; x < FRAME_WIDTH; x++) {
            if (first[y * FRAME_WIDTH + x] != UNTOUCHED) {
                ASSERT_TRUE(inside(a, x, y) || inside(b, x, y) || inside(c, x, y)) << x << "," << y;
                written++;
            }
        }
    }
    EXPECT_GT(written, 10000);
    for (auto order : {std::vector<Ball>{c, b, a}, {b, a, c}, {c, a, b}}) {
        place(order[0], order[1], order[2]);
        EXPECT_EQ(pixels, first);
    }
}

TEST_F(FieldTest, BlobOutsideTheFrameGetsNoSquareButAddsItsField)
{
    place({34000, 30, 200}, {0, 100, 200}, {34000, 200, 20});
    // Only blob 1's square (columns 40..159, rows 140..259) is scanned; the
    // strength-0 blob's pixels are drawn from the other two fields.
    for (int y = 0; y < FRAME_HEIGHT; y++) {
        for (int x = 0; x < FRAME_WIDTH; x++) {
            if (at(x, y) != UNTOUCHED) {
                ASSERT_TRUE(x >= 40 && x < 160 && y >= 140 && y < 260) << x << "," << y;
            }
        }
    }
    // At the square's first column blob 0 adds 34000 / (10^2 / 4) = 1360 and
    // blob 2 adds 34000 / ((160^2 + 180^2) / 4) = 2: sum 1362, index 126.
    EXPECT_EQ(at(40, 200), 126);
}

}  // namespace
