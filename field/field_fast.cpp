// field_fast.cpp -- the field a row at a time.
//
// The reference takes each square's walk along a row pixel by pixel. Here
// a row is done in three passes over the columns its squares cover:
//   1. the sums, 8 columns at a time, once per column however many squares
//      share it, and with them two bits a column: weak (below 82, the walk
//      jumps) and ink (above 100, drawn);
//   2. each square's walk, on the bits alone: a walk on strong columns
//      steps to the next weak one, and from a weak one it jumps along the
//      columns 6 apart to the first strong one, a word of columns at a time;
//   3. the drawn columns (visited and ink) written, 16 or 32 at a time.
// A pixel's byte and where a walk goes from it depend on the pixel alone,
// so this writes the reference's bytes in the reference's places.
//
// A sum is three quotients floor(S / q), q = d2 / 4 < 2^18. Division in
// floating point, truncated, gives exactly that: in double for every 32-bit
// S (a quotient that is not whole lies at least 1/q below the next integer,
// far more than double's rounding), in float while S < 2^24 (the same
// argument with 24 bits: S / q < 2^24 and its distance to the next integer
// at least 1/q > 2^-18 > the rounding of a float below 2^24, 2^-1). Then
// each quotient is below 2^24 and the sum below 2^26, so 32-bit lanes hold
// it, signed or not; the double sums wrap modulo 2^32 as the reference's do.

#include "field/field_fast.h"
#include "field/field_rows.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(FIELD_X86)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace field_rows {

// ---- 1. sums ---------------------------------------------------------------

// Sums of columns first .. end - 1 (whole blocks) in double, one at a time:
// exact for every strength.
void sums_double(const Terms &t, int first, int end, Row &row)
{
    for (int c = first; c < end; c += BLOCK) {
        unsigned weak = 0, ink = 0;
        for (int k = 0; k < BLOCK; k++) {
            uint32_t sum = 0;
            for (int i = 0; i < BALL_COUNT; i++) {
                int32_t dx = c + k - t.x[i];
                uint32_t q = (uint32_t(dx * dx) + t.ry[i]) >> 2;
                if (q != 0)
                    sum += uint32_t(double(t.s[i]) / double(q));
            }
            row.sums[c + k] = sum;
            weak |= unsigned(sum < SKIP_THRESHOLD) << k;
            ink |= unsigned(sum > INK_THRESHOLD) << k;
        }
        row.weak[c / BLOCK] = uint8_t(weak);
        row.ink[c / BLOCK] = uint8_t(ink);
    }
}

// The compiler's vectors of 4 and 8 lanes.
template <int LANES> struct Lanes;
template <> struct Lanes<4> {
    typedef int32_t vi __attribute__((vector_size(16)));
    typedef float vf __attribute__((vector_size(16)));
};
template <> struct Lanes<8> {
    typedef int32_t vi __attribute__((vector_size(32)));
    typedef float vf __attribute__((vector_size(32)));
};

// The lanes of a comparison (each 0 or -1) as bits, lane k bit k, the way
// each machine does it best.
template <int LANES> struct LaneBits {
    typedef typename Lanes<LANES>::vi vi;
    static inline unsigned of(const vi &m)
    {
        unsigned bits = 0;
        for (int k = 0; k < LANES; k++)
            bits |= unsigned(m[k] & 1) << k;
        return bits;
    }
};
#ifdef FIELD_X86
struct SseBits {
    static inline unsigned of(const __v4si &m) { return unsigned(_mm_movemask_ps((__m128)m)); }
};
struct Avx2Bits {
    __attribute__((target("avx2"))) static inline unsigned of(const __v8si &m)
    {
        return unsigned(_mm256_movemask_ps((__m256)m));
    }
};
#endif
#ifdef __wasm_simd128__
struct WasmBits {
    static inline unsigned of(const __i32x4 &m) { return unsigned(wasm_i32x4_bitmask((v128_t)m)); }
};
#endif

// The same in float, LANES columns at a time, with the compiler's vectors:
// SSE2 on x86-64, AVX2 where target() says so, NEON on ARM, SIMD128 on
// WebAssembly. Along a row d2 grows by 2 LANES dx + LANES^2 a vector, and
// that by 2 LANES^2: no multiplication in the loop. `CENTRE` is for rows
// within one of a blob's centre, where q can be 0 and the blob adds
// nothing.
template <int LANES, class BITS, bool CENTRE>
[[gnu::always_inline]] inline void sums_float(const Terms &t, int first, int end, Row &row)
{
    typedef typename Lanes<LANES>::vi vi;
    typedef typename Lanes<LANES>::vf vf;
    vi lane;
    for (int k = 0; k < LANES; k++)
        lane[k] = k;
    vi d2[BALL_COUNT], step[BALL_COUNT];
    vf s[BALL_COUNT];
#pragma GCC unroll 3
    for (int i = 0; i < BALL_COUNT; i++) {
        vi dx = lane + (first - t.x[i]);
        d2[i] = dx * dx + int32_t(t.ry[i]);
        step[i] = 2 * LANES * dx + LANES * LANES;
        s[i] = vf{} + float(t.s[i]);
    }
    for (int c = first; c < end; c += BLOCK) {
        unsigned weak = 0, ink = 0;
#pragma GCC unroll 2
        for (int part = 0; part < BLOCK; part += LANES) {
            vi sum = {};
#pragma GCC unroll 3  // the blobs' vectors stay in registers
            for (int i = 0; i < BALL_COUNT; i++) {
                vi q = d2[i] >> 2;
                if (CENTRE) {
                    vi none = q == 0;  // -1 there: divide by 1, add nothing
                    sum += __builtin_convertvector(s[i] / __builtin_convertvector(q - none, vf), vi) & ~none;
                } else {
                    sum += __builtin_convertvector(s[i] / __builtin_convertvector(q, vf), vi);
                }
                d2[i] += step[i];
                step[i] += 2 * LANES * LANES;
            }
            std::memcpy(row.sums + c + part, &sum, sizeof sum);
            weak |= (~BITS::of(sum > int32_t(SKIP_THRESHOLD - 1)) & ((1u << LANES) - 1))
                    << part;  // not above 81: one compare
            ink |= BITS::of(sum > int32_t(INK_THRESHOLD)) << part;
        }
        row.weak[unsigned(c) / BLOCK] = uint8_t(weak);
        row.ink[unsigned(c) / BLOCK] = uint8_t(ink);
    }
}

bool centre_row(const Terms &t)
{
    return t.ry[0] < 4 || t.ry[1] < 4 || t.ry[2] < 4;  // dy^2 < 4: some d2 < 4 on this row
}

#define FIELD_SUMS_FLOAT(NAME, LANES, BITS, ATTRIBUTES)                                                                \
    ATTRIBUTES void NAME(const Terms &t, int first, int end, Row &row)                                                 \
    {                                                                                                                  \
        if (centre_row(t))                                                                                             \
            sums_float<LANES, BITS, true>(t, first, end, row);                                                         \
        else                                                                                                           \
            sums_float<LANES, BITS, false>(t, first, end, row);                                                        \
    }

#if defined(FIELD_X86)
FIELD_SUMS_FLOAT(sums_vector, 4, SseBits, )
FIELD_SUMS_FLOAT(sums_avx2, 8, Avx2Bits, __attribute__((target("avx2"))))
#elif defined(__wasm_simd128__)
FIELD_SUMS_FLOAT(sums_vector, 4, WasmBits, )
#else
FIELD_SUMS_FLOAT(sums_vector, 4, LaneBits<4>, )
#endif

// ---- 2. walks --------------------------------------------------------------

// A square's row seen from its first column: bit i of the pair is column
// first + i, i < 120.
struct Window {
    uint64_t lo, hi;
};
constexpr uint64_t HI_BITS = (uint64_t{1} << (2 * FIELD_HALF - 64)) - 1;  // the columns 64 .. 119 in hi
static_assert(2 * FIELD_HALF > 64 && 2 * FIELD_HALF <= 128);

inline Window operator&(Window a, Window b)
{
    return {a.lo & b.lo, a.hi & b.hi};
}

// Columns from .. to - 1 of the window.
inline Window span(int from, int to)
{
    auto ones_from = [](int k) { return k >= 64 ? 0 : ~uint64_t{0} << k; };
    auto ones_from_hi = [](int k) { return k <= 64 ? ~uint64_t{0} : ~uint64_t{0} << (k - 64); };
    return {ones_from(from) & ~ones_from(to), ones_from_hi(from) & ~ones_from_hi(to) & HI_BITS};
}

// The first set bit at or after `from`; 120 when there is none.
inline int first_set(Window w, int from)
{
    w = w & span(from, 2 * FIELD_HALF);
    if (w.lo != 0)
        return std::countr_zero(w.lo);
    return w.hi != 0 ? 64 + std::countr_zero(w.hi) : 2 * FIELD_HALF;
}

// Bit i of CHAIN[r] is set where i is r modulo the jump, 6: the columns a
// chain of jumps from column r can reach.
struct Chains {
    Window of[SKIP_COLUMNS + 1];
};
constexpr Chains make_chains()
{
    Chains chains{};
    for (int i = 0; i < 2 * FIELD_HALF; i++) {
        Window &w = chains.of[i % (SKIP_COLUMNS + 1)];
        (i < 64 ? w.lo : w.hi) |= uint64_t{1} << (i % 64);
    }
    return chains;
}
constexpr Chains CHAIN = make_chains();

// A square's walk along the row from column `first`, on the weak bits. On
// strong columns it steps to the next weak one, which it visits; from there
// it jumps along that column's chain to the first strong column on it, and
// steps on again: the two alternate until the square's end. The columns
// visited are marked in the row.
void walk(Row &row, int first)
{
    Window weak = {bits_from(row.weak, first / 8), bits_from(row.weak, first / 8 + 8)};
    int shift = first % 8;  // 120 columns from bit `shift` on: within the 128
    weak = {weak.lo >> shift | (shift ? weak.hi << (64 - shift) : 0), weak.hi >> shift};
    const Window strong = {~weak.lo, ~weak.hi};

    Window seen = {0, 0};
    int at = 0;
    bool jumping = weak.lo & 1;
    while (at < 2 * FIELD_HALF) {
        int next;
        Window visited;
        if (jumping) {
            const Window chain = CHAIN.of[at % (SKIP_COLUMNS + 1)];
            next = first_set(strong & chain, at);
            visited = chain & span(at, next);
        } else {
            next = first_set(weak, at);
            visited = span(at, next);
        }
        seen = {seen.lo | visited.lo, seen.hi | visited.hi};
        at = next;
        jumping = !jumping;
    }

    // Into the row's words at the square's first column.
    int w = first / 64, bit = first % 64;
    row.visited[w] |= seen.lo << bit;
    if (bit == 0) {
        row.visited[w + 1] |= seen.hi;
    } else {
        row.visited[w + 1] |= seen.lo >> (64 - bit) | seen.hi << bit;
        row.visited[w + 2] |= seen.hi >> (64 - bit);
    }
}

// ---- 3. writes -------------------------------------------------------------

// Words lo .. hi - 1 of the row: the drawn columns, one by one.
void store_bytes(const Row &row, int lo, int hi, uint8_t *line)
{
    for (int w = lo; w < hi; w++)
        for (uint64_t bits = row.visited[w] & bits_from(row.ink, 8 * w); bits != 0; bits &= bits - 1) {
            int c = 64 * w + std::countr_zero(bits);
            line[c] = band(row.sums[c]);
        }
}

// ---- the rows --------------------------------------------------------------

// The reference's squares, each pass above over every row one crosses.
template <void (*SUMS)(const Terms &, int, int, Row &), void (*STORE)(const Row &, int, int, uint8_t *)>
void render_rows()
{
    // The squares scanned, by first column: a square whose first row or
    // column would lie above row 0 or left of column 0 is not.
    struct Square {
        int first, top;
    } square[BALL_COUNT];
    int n = 0, lowest = FRAME_HEIGHT, highest = 0;
    Terms t;
    for (int i = 0; i < BALL_COUNT; i++) {
        t.x[i] = int32_t(balls[i].x);
        t.s[i] = balls[i].strength;
        if (balls[i].x < FIELD_HALF || balls[i].y < FIELD_HALF)
            continue;
        Square q = {int(balls[i].x) - FIELD_HALF, int(balls[i].y) - FIELD_HALF};
        int k = n++;
        for (; k > 0 && q.first < square[k - 1].first; k--)
            square[k] = square[k - 1];
        square[k] = q;
        lowest = q.top < lowest ? q.top : lowest;
        highest = q.top + 2 * FIELD_HALF > highest ? q.top + 2 * FIELD_HALF : highest;
    }

    static Row row;
    for (int y = lowest; y < highest; y++) {
        int across[BALL_COUNT], m = 0;  // the squares on this row, left to right
        for (int k = 0; k < n; k++)
            if (unsigned(y - square[k].top) < 2 * FIELD_HALF)
                across[m++] = square[k].first;
        if (m == 0)
            continue;
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t dy = y - int32_t(balls[i].y);
            t.ry[i] = uint32_t(dy * dy);
        }
        // The sums over the blocks the squares cover, overlapping ones
        // joined.
        int from = across[0] & -BLOCK, to = from;
        for (int k = 0; k < m; k++) {
            int start = across[k] & -BLOCK, end = (across[k] + 2 * FIELD_HALF + BLOCK - 1) & -BLOCK;
            if (start > to) {
                SUMS(t, from, to, row);
                from = start;
            }
            to = end > to ? end : to;
        }
        SUMS(t, from, to, row);

        int lo = across[0] / 64, hi = (to + 63) / 64;
        for (int w = lo; w < hi; w++)
            row.visited[w] = 0;
        for (int k = 0; k < m; k++)
            walk(row, across[k]);
        STORE(row, lo, hi, frame + y * FRAME_WIDTH);
    }
}

bool cpu_has_avx2()
{
#if defined(FIELD_X86) && defined(__GNUC__)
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

}  // namespace field_rows

using namespace field_rows;

namespace {

#ifdef FIELD_X86
constexpr auto STORE_VECTOR = store_sse2;
#else
constexpr auto STORE_VECTOR = store_bytes;
#endif

}  // namespace

void render_field_double(void)
{
    render_rows<sums_double, store_bytes>();
}

// Where float would not be exact the reference takes over: it is exact by
// definition, and faster than the double renderer.
void render_field_vector(void)
{
    if (floats_exact())
        render_rows<sums_vector, STORE_VECTOR>();
    else
        render_field_reference();
}

void render_field_avx2(void)
{
#ifdef FIELD_X86
    if (cpu_has_avx2() && floats_exact()) {
        render_rows<sums_avx2, store_avx2>();
        return;
    }
#endif
    render_field_vector();
}
