// dos_field_harness.cpp -- a 32-bit Linux program around the DOS build's own
// field object, so that callgrind can count what a frame of it executes:
//   dos_field_harness MOTION FIRST LAST
// renders frames FIRST .. LAST of MOTION (motion_dump's lines), with
// callgrind collecting inside render_field only. Built and run by
// dos_instructions.sh.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <valgrind/callgrind.h>

#include "field/field.h"
#include "frame/frame.h"

uint8_t *frame;

int main(int argc, char **argv)
{
    if (argc != 4)
        return std::fprintf(stderr, "usage: dos_field_harness MOTION FIRST LAST\n"), 2;
    std::FILE *motion = std::fopen(argv[1], "r");
    if (motion == nullptr)
        return std::perror(argv[1]), 2;
    int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
    std::vector<uint8_t> pixels(FRAME_BYTES);
    frame = pixels.data();
    for (int k = 1; k <= last; k++) {
        for (Ball &b : balls)
            if (std::fscanf(motion, "%u %u %u", &b.strength, &b.x, &b.y) != 3)
                return std::fprintf(stderr, "%s: no frame %d\n", argv[1], k), 2;
        if (k < first)
            continue;
        CALLGRIND_TOGGLE_COLLECT;
        render_field();
        CALLGRIND_TOGGLE_COLLECT;
    }
    return 0;
}
