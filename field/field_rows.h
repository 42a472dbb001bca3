// field_rows.h -- what the row renderers share (field_fast.cpp), their x86
// stores (field_store_x86.cpp) and the choice between them
// (field_choice.cpp): a row's columns and bits. Not for the demo.

#ifndef FIELD_ROWS_H
#define FIELD_ROWS_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "field/field.h"
#include "frame/frame.h"

#if defined(__x86_64__) || defined(__i386__)
#define FIELD_X86 1
#endif
// Machines whose compiler turns its vectors into vector instructions; on
// others (WebAssembly without SIMD) they would be lanes one by one, slower
// than the reference, and FIELD_AUTO is the reference.
#if defined(FIELD_X86) || defined(__ARM_NEON) || defined(__wasm_simd128__)
#define FIELD_VECTORS 1
#endif

namespace field_rows {

constexpr int WORDS = FRAME_WIDTH / 64;  // a row's bits in 64-bit words
constexpr int BLOCK = 8;                 // columns a sum block covers
constexpr uint32_t FLOAT_EXACT = 1u << 24;
static_assert(FRAME_WIDTH % 64 == 0);

// The frame's blobs, and the row being drawn.
struct Terms {
    int32_t x[BALL_COUNT];
    uint32_t s[BALL_COUNT];
    uint32_t ry[BALL_COUNT];  // dy^2 for this row
};

// One row, by column: the sums, and a bit a column for weak, ink and the
// columns some walk visited. The sums and the weak and ink bits are valid
// on the columns the row's squares cover (rounded out to blocks), the
// visited bits on every word those squares touch.
struct Row {
    alignas(32) uint32_t sums[FRAME_WIDTH];
    alignas(8) uint8_t weak[FRAME_WIDTH / 8 + 8];  // + 8: a walk reads 16 bytes from its first column's
    alignas(8) uint8_t ink[FRAME_WIDTH / 8];
    uint64_t visited[WORDS + 1];  // + 1: a walk marks 3 words from its first column's
};

// 64 columns of a bit row kept a byte per block (bit k of byte b is column
// 8b + k), from byte `at` (column 8 at) on.
inline uint64_t bits_from(const uint8_t *bytes, int at)
{
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

inline uint8_t band(uint32_t sum)
{
    return static_cast<uint8_t>((sum - INK_THRESHOLD) / INK_BAND);
}

// Words lo .. hi - 1 of a row's drawn columns (visited and ink) into
// `line`: one by one, 16 at a time (SSE2), 32 at a time (AVX2).
void store_bytes(const Row &row, int lo, int hi, uint8_t *line);
#ifdef FIELD_X86
void store_sse2(const Row &row, int lo, int hi, uint8_t *line);
__attribute__((target("avx2"))) void store_avx2(const Row &row, int lo, int hi, uint8_t *line);
#endif

// Whether this CPU runs AVX2; whether every strength of the balls is below
// 2^24, where the float renderers are exact.
bool cpu_has_avx2();
bool floats_exact();

}  // namespace field_rows

#endif
