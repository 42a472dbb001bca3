// field_fast.cpp -- the field a row segment at a time.
//
// The reference evaluates the pixels of a square's row one by one as its
// walk reaches them, skipping five after a weak one. Here the sums of all
// 120 pixels of the row segment are worked out first, several at a time,
// and the same walk then reads them: the walk decides what is written, the
// sums are the same numbers, so every byte is the same.
//
// A sum is three quotients floor(S / q), q = d2 / 4 < 2^18. Division in
// floating point, truncated, gives exactly that: in double for every 32-bit
// S (a quotient that is not whole lies at least 1/q below the next integer,
// far more than double's rounding), in float while S < 2^24 (the same
// argument with 24 bits: S / q < 2^24 and its distance to the next integer
// at least 1/q > 2^-18 > the rounding of a float below 2^24, 2^-1). The sums
// add up in 32-bit lanes, wrapping as the reference's do.

#include "field/field_fast.h"
#include "field/field.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/frame.h"

namespace {

constexpr int SEGMENT = 2 * FIELD_HALF;  // the pixels of a square's row
constexpr uint32_t FLOAT_EXACT = 1u << 24;

struct Blobs {
    int32_t x[BALL_COUNT], y[BALL_COUNT];
    uint32_t s[BALL_COUNT];
};

// The three contributions at `column`, one pixel at a time, in double.
void sums_double(const Blobs &b, int32_t column, const uint32_t *ry, uint32_t *sums)
{
    for (int k = 0; k < SEGMENT; k++, column++) {
        uint32_t sum = 0;
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t dx = column - b.x[i];
            uint32_t q = (uint32_t(dx * dx) + ry[i]) >> 2;
            if (q != 0)
                sum += uint32_t(double(b.s[i]) / double(q));
        }
        sums[k] = sum;
    }
}

// The same in float, LANES pixels at a time, with the compiler's vectors:
// SSE2 on x86-64, NEON on ARM, and what target() adds.
#define FIELD_SUMS_FLOAT(NAME, LANES, ATTRIBUTES)                                                                      \
    ATTRIBUTES void NAME(const Blobs &b, int32_t column, const uint32_t *ry, uint32_t *sums)                           \
    {                                                                                                                  \
        typedef float vf __attribute__((vector_size(4 * LANES)));                                                      \
        typedef int32_t vi __attribute__((vector_size(4 * LANES)));                                                    \
        vi lane;                                                                                                       \
        for (int k = 0; k < LANES; k++)                                                                                \
            lane[k] = k;                                                                                               \
        for (int k = 0; k < SEGMENT; k += LANES) {                                                                     \
            vi c = lane + (column + k);                                                                                \
            vi sum = c - c;                                                                                            \
            for (int i = 0; i < BALL_COUNT; i++) {                                                                     \
                vi dx = c - b.x[i];                                                                                    \
                vi q = (dx * dx + int32_t(ry[i])) >> 2;                                                                \
                vi none = q == 0; /* -1 where the blob adds nothing: divide by 1 there, add 0 */                       \
                vf quotient = float(b.s[i]) / __builtin_convertvector(q - none, vf);                                   \
                sum += __builtin_convertvector(quotient, vi) & ~none;                                                  \
            }                                                                                                          \
            std::memcpy(sums + k, &sum, sizeof sum);                                                                   \
        }                                                                                                              \
    }

FIELD_SUMS_FLOAT(sums_vector, 4, )
#if defined(__x86_64__) || defined(__i386__)
FIELD_SUMS_FLOAT(sums_avx2, 8, __attribute__((target("avx2"))))
#endif

static_assert(SEGMENT % 8 == 0);

// The reference's walk along one row of a square, over its 120 sums (its
// column counter runs from x - 60 to x + 59, the square lying inside the
// frame): a sum above 100 is drawn and the next column taken, one below 82
// makes the walk jump to the sixth column after it, any other steps on. The
// step is chosen without a branch: which it is, only the data knows.
inline void walk(const uint32_t *sums, uint8_t *at)
{
    for (int k = 0; k < SEGMENT;) {
        uint32_t sum = sums[k];
        if (sum > INK_THRESHOLD)
            at[k] = static_cast<uint8_t>((sum - INK_THRESHOLD) / INK_BAND);
        k += sum < SKIP_THRESHOLD ? SKIP_COLUMNS + 1 : 1;
    }
}

// The reference's squares and rows, the sums of each row segment worked
// out beforehand and walked as above.
template <void (*SUMS)(const Blobs &, int32_t, const uint32_t *, uint32_t *)> void render_rows()
{
    const Ball blob[BALL_COUNT] = {balls[0], balls[1], balls[2]};
    Blobs b;
    for (int i = 0; i < BALL_COUNT; i++) {
        b.x[i] = int32_t(blob[i].x);
        b.y[i] = int32_t(blob[i].y);
        b.s[i] = blob[i].strength;
    }
    uint8_t *const pixels = frame;
    alignas(32) uint32_t sums[SEGMENT];
    for (int j = 0; j < BALL_COUNT; j++) {
        uint32_t x_end = blob[j].x + FIELD_HALF;
        uint32_t y_end = blob[j].y + FIELD_HALF;
        int16_t first_column = static_cast<int16_t>(blob[j].x - FIELD_HALF);
        if (static_cast<uint32_t>(static_cast<int32_t>(first_column)) >= x_end)
            continue;  // a square left of column 0: no row has a pixel
        for (int16_t row = static_cast<int16_t>(blob[j].y - FIELD_HALF);
             static_cast<uint32_t>(static_cast<int32_t>(row)) < y_end; row++) {
            uint8_t *line = pixels + row * FRAME_WIDTH;
            uint32_t ry[BALL_COUNT];
            for (int i = 0; i < BALL_COUNT; i++) {
                int32_t dy = row - b.y[i];
                ry[i] = uint32_t(dy * dy);
            }
            SUMS(b, first_column, ry, sums);
            walk(sums, line + first_column);
        }
    }
}

bool cpu_has_avx2()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool floats_exact()
{
    for (const Ball &ball : balls)
        if (ball.strength >= FLOAT_EXACT)
            return false;
    return true;
}

FieldRenderer chosen = FIELD_AUTO;

}  // namespace

void render_field_double(void)
{
    render_rows<sums_double>();
}

// Where float would not be exact the reference takes over: it is exact by
// definition, and faster than the double renderer.
void render_field_vector(void)
{
    if (floats_exact())
        render_rows<sums_vector>();
    else
        render_field_reference();
}

void render_field_avx2(void)
{
#if defined(__x86_64__) || defined(__i386__)
    if (cpu_has_avx2() && floats_exact()) {
        render_rows<sums_avx2>();
        return;
    }
#endif
    render_field_vector();
}

void set_field_renderer(FieldRenderer renderer)
{
    chosen = renderer;
}

FieldRenderer field_renderer_for_balls(void)
{
    FieldRenderer r = chosen == FIELD_AUTO ? (cpu_has_avx2() ? FIELD_AVX2 : FIELD_VECTOR) : chosen;
    if (r == FIELD_AVX2 && !cpu_has_avx2())
        r = FIELD_VECTOR;
    if ((r == FIELD_AVX2 || r == FIELD_VECTOR) && !floats_exact())
        r = FIELD_REFERENCE;
    return r;
}

const char *field_renderer_name(FieldRenderer renderer)
{
    switch (renderer) {
    case FIELD_REFERENCE:
        return "reference";
    case FIELD_DOUBLE:
        return "double";
    case FIELD_VECTOR:
        return "vector";
    case FIELD_AVX2:
        return "avx2";
    case FIELD_AUTO:
        break;
    }
    return "auto";
}

// The demo's call, on the host: the one place the choice is made.
void render_field(void)
{
    switch (field_renderer_for_balls()) {
    case FIELD_REFERENCE:
        render_field_reference();
        break;
    case FIELD_DOUBLE:
        render_field_double();
        break;
    case FIELD_VECTOR:
        render_field_vector();
        break;
    case FIELD_AVX2:
    case FIELD_AUTO:
        render_field_avx2();
        break;
    }
}
