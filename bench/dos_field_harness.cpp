// dos_field_harness.cpp -- a 32-bit Linux program around the DOS build's own
// field object, so that callgrind can count what a frame of it executes:
//   dos_field_harness MOTION FIRST LAST [reference]
// renders frames FIRST .. LAST of MOTION (motion_dump's lines), with
// callgrind collecting inside the renderer only: render_field as the DOS
// build has it, or with "reference" field.cpp's. Built and run by
// dos_instructions.sh.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <valgrind/callgrind.h>

#include "field/field.h"
#include "field/field_table.h"
#include "frame/frame.h"

uint8_t *frame;

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5)
        return std::fprintf(stderr, "usage: dos_field_harness MOTION FIRST LAST [reference]\n"), 2;
    void (*render)(void) = argc == 5 ? render_field_reference : render_field;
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
        // The frames before FIRST are drawn too, uncounted: what the
        // renderer makes once (its tables) is made then, as in a run.
        if (k >= first)
            CALLGRIND_TOGGLE_COLLECT;
        render();
        if (k >= first)
            CALLGRIND_TOGGLE_COLLECT;
    }
    return 0;
}
