// The DOS extender's memcpy and memset (dos/extender/memory.asm, renamed
// dos_memcpy and dos_memset by dos_memory_run.sh) against the C library's,
// in a 32-bit Linux program: sizes around their chunks and word tails,
// every alignment of source and destination, guard bytes either side;
// memset's large fills of whole words, through the stack, around their
// least size and its steps.
//   dos_memory_check

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" void *dos_memcpy(void *to, const void *from, size_t n);
extern "C" void *dos_memset(void *to, int value, size_t n);

namespace {

constexpr size_t GUARD = 16, CHUNK_BYTES = 4 * 1024, PUSH_LEAST = 16 * 1024;

uint8_t noise(size_t i)
{
    return static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + 1);
}

}  // namespace

int main()
{
    const size_t sizes[] = {0,
                            1,
                            3,
                            4,
                            5,
                            CHUNK_BYTES - 1,
                            CHUNK_BYTES,
                            CHUNK_BYTES + 3,
                            2 * CHUNK_BYTES,
                            3 * CHUNK_BYTES + 7,
                            PUSH_LEAST - 4,  // below the fill through the stack
                            PUSH_LEAST,      // its least: one step of pushes and the spare
                            PUSH_LEAST + 4,
                            PUSH_LEAST + 511 * 4 + 1,  // a byte tail: the words' path
                            PUSH_LEAST + 3 * 512 - 4,  // steps and a spare of every length
                            PUSH_LEAST + 3 * 512 + 4,
                            65536,          // a bank
                            9 * 65536 / 2,  // most of the frame
                            640 * 480};     // the frame
    int failures = 0;
    for (size_t n : sizes)
        for (size_t to_at = 0; to_at < 4; to_at++)
            for (size_t from_at = 0; from_at < 4; from_at++) {
                std::vector<uint8_t> from(n + 2 * GUARD), want(n + 2 * GUARD), got(n + 2 * GUARD);
                for (size_t i = 0; i < from.size(); i++)
                    from[i] = noise(i), want[i] = got[i] = uint8_t(~noise(i));
                std::memcpy(&want[GUARD + to_at], &from[GUARD + from_at], n);
                void *back = dos_memcpy(&got[GUARD + to_at], &from[GUARD + from_at], n);
                if (back != &got[GUARD + to_at] || got != want)
                    std::printf("FAIL: memcpy of %zu bytes, to +%zu from +%zu\n", n, to_at, from_at), failures++;
                if (from_at != 0)
                    continue;
                std::memset(&want[GUARD + to_at], 0x1A5, n);  // the byte of the int: A5
                back = dos_memset(&got[GUARD + to_at], 0x1A5, n);
                if (back != &got[GUARD + to_at] || got != want)
                    std::printf("FAIL: memset of %zu bytes at +%zu\n", n, to_at), failures++;
            }
    if (failures == 0)
        std::printf("memcpy and memset: %zu sizes, every alignment, as the C library's\n", std::size(sizes));
    return failures == 0 ? 0 : 1;
}
