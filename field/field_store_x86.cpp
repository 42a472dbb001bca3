// field_store_x86.cpp -- the drawn columns of a row into the frame with
// SSE2, 16 at a time, and AVX2, 32 at a time.

#include "field/field_rows.h"

#ifdef FIELD_X86

#include <immintrin.h>

namespace field_rows {

// Bytes 0/0xFF for the bits of a byte: bit k is byte k.
struct ByteMasks {
    uint64_t of[256];
};
constexpr ByteMasks make_byte_masks()
{
    ByteMasks masks{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            if (b >> k & 1)
                masks.of[b] |= uint64_t{0xFF} << (8 * k);
    return masks;
}
constexpr ByteMasks BYTE_MASKS = make_byte_masks();

// The bytes of 16 sums: (sum - 100) / 10, modulo 256. Where every sum of
// the 16 is below 2^15 (nearly all), in 16-bit lanes as the high half of
// x * 0xCCCD shifted by 3 more; else in 32-bit lanes as the high half of
// x * 0xCCCCCCCD shifted by 3 more, even and odd lanes in turn. Both are
// the compiler's own exact division by 10, the one for every 16-bit x, the
// other for every 32-bit x. The sums of columns not drawn give bytes that
// are not used.
inline __m128i bands_sse2(const uint32_t *sums)
{
    __m128i x[4];
    for (int k = 0; k < 4; k++)
        x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + 4 * k));
    const __m128i all = _mm_or_si128(_mm_or_si128(x[0], x[1]), _mm_or_si128(x[2], x[3]));
    const __m128i low_byte = _mm_set1_epi16(0xFF);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(all, 15), _mm_setzero_si128())) == 0xFFFF) {
        __m128i h[2];
        for (int k = 0; k < 2; k++) {
            __m128i a = _mm_sub_epi16(_mm_packs_epi32(x[2 * k], x[2 * k + 1]), _mm_set1_epi16(INK_THRESHOLD));
            h[k] = _mm_and_si128(_mm_srli_epi16(_mm_mulhi_epu16(a, _mm_set1_epi16(short(0xCCCD))), 3), low_byte);
        }
        return _mm_packus_epi16(h[0], h[1]);
    }
    const __m128i m = _mm_set1_epi32(int32_t(0xCCCCCCCD));
    const __m128i odd_lanes = _mm_set1_epi64x(int64_t(0xFFFFFFFF00000000));
    __m128i b[4];
    for (int k = 0; k < 4; k++) {
        __m128i a = _mm_sub_epi32(x[k], _mm_set1_epi32(INK_THRESHOLD));
        __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 35);
        __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), m), 3);
        b[k] = _mm_and_si128(_mm_or_si128(even, _mm_and_si128(odd, odd_lanes)), _mm_set1_epi32(0xFF));
    }
    return _mm_packus_epi16(_mm_packs_epi32(b[0], b[1]), _mm_packs_epi32(b[2], b[3]));
}

// The drawn columns 16 at a time: the bands of 16 sums, merged into the
// line under a byte mask.
void store_sse2(const Row &row, int lo, int hi, uint8_t *line)
{
    for (int w = lo; w < hi; w++) {
        uint64_t bits = row.visited[w] & bits_from(row.ink, 8 * w);
        for (int c = 64 * w; bits != 0; c += 16, bits >>= 16) {
            unsigned drawn = unsigned(bits & 0xFFFF);
            if (drawn == 0)
                continue;
            __m128i mask = _mm_set_epi64x(int64_t(BYTE_MASKS.of[drawn >> 8]), int64_t(BYTE_MASKS.of[drawn & 0xFF]));
            __m128i *at = reinterpret_cast<__m128i *>(line + c);
            __m128i old = _mm_loadu_si128(at);
            _mm_storeu_si128(at,
                             _mm_or_si128(_mm_and_si128(mask, bands_sse2(row.sums + c)), _mm_andnot_si128(mask, old)));
        }
    }
}

// The same for 32 sums. The packs work within 128-bit halves; a
// permutation puts the 4-byte groups back in column order.
__attribute__((target("avx2"))) inline __m256i bands_avx2(const uint32_t *sums)
{
    __m256i x[4];
    for (int k = 0; k < 4; k++)
        x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sums + 8 * k));
    const __m256i all = _mm256_or_si256(_mm256_or_si256(x[0], x[1]), _mm256_or_si256(x[2], x[3]));
    const __m256i low_byte = _mm256_set1_epi16(0xFF);
    __m256i packed;
    if (_mm256_testz_si256(all, _mm256_set1_epi32(int32_t(0xFFFF8000)))) {
        __m256i h[2];
        for (int k = 0; k < 2; k++) {
            __m256i a = _mm256_sub_epi16(_mm256_packs_epi32(x[2 * k], x[2 * k + 1]), _mm256_set1_epi16(INK_THRESHOLD));
            h[k] = _mm256_and_si256(_mm256_srli_epi16(_mm256_mulhi_epu16(a, _mm256_set1_epi16(short(0xCCCD))), 3),
                                    low_byte);
        }
        packed = _mm256_packus_epi16(h[0], h[1]);
    } else {
        const __m256i m = _mm256_set1_epi32(int32_t(0xCCCCCCCD));
        const __m256i odd_lanes = _mm256_set1_epi64x(int64_t(0xFFFFFFFF00000000));
        __m256i b[4];
        for (int k = 0; k < 4; k++) {
            __m256i a = _mm256_sub_epi32(x[k], _mm256_set1_epi32(INK_THRESHOLD));
            __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, m), 35);
            __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), m), 3);
            b[k] = _mm256_and_si256(_mm256_or_si256(even, _mm256_and_si256(odd, odd_lanes)), _mm256_set1_epi32(0xFF));
        }
        packed = _mm256_packus_epi16(_mm256_packs_epi32(b[0], b[1]), _mm256_packs_epi32(b[2], b[3]));
    }
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The same 32 at a time, the mask made from the bits by a byte shuffle.
__attribute__((target("avx2"))) void store_avx2(const Row &row, int lo, int hi, uint8_t *line)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                            3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201));
    for (int w = lo; w < hi; w++) {
        uint64_t bits = row.visited[w] & bits_from(row.ink, 8 * w);
        for (int c = 64 * w; bits != 0; c += 32, bits >>= 32) {
            uint32_t drawn = uint32_t(bits);
            if (drawn == 0)
                continue;
            __m256i mask = _mm256_shuffle_epi8(_mm256_set1_epi32(int32_t(drawn)), spread);
            mask = _mm256_cmpeq_epi8(_mm256_and_si256(mask, bit), bit);
            __m256i *at = reinterpret_cast<__m256i *>(line + c);
            _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), bands_avx2(row.sums + c), mask));
        }
    }
}

}  // namespace field_rows

#endif
