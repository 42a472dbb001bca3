// pcvideo_entry.h -- the demo's main as a hosted build names it
// (pcvideo.h renames it to pcvideo_main): what a frontend hands the
// emulated PC to run. The demo itself never includes this.

#ifndef PCVIDEO_ENTRY_H
#define PCVIDEO_ENTRY_H

#include <cstdint>

int pcvideo_main(int argc, char **argv);

// One whole cycle of the demo's motion: from frame 142 to 377 the blobs run
// left and back, and frame 142 follows frame 377 again (frames 1 to 141 are
// the first leg).
constexpr int64_t LOOP_FIRST_FRAME = 142, LOOP_LAST_FRAME = 377;

#endif
