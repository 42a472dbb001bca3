// motion_dump -- the balls of each frame of the demo's motion, one frame a
// line: "strength x y" for each ball. For tools that render the field
// outside this build (bench/dos_instructions.sh).
//   motion_dump [FRAMES]   (default 377: the first leg and one whole cycle)

#include <cstdio>
#include <cstdlib>

#include "support/motion.h"

int main(int argc, char **argv)
{
    int frames = argc > 1 ? std::atoi(argv[1]) : FIRST_CYCLE_FRAME + CYCLE_FRAMES - 1;
    if (frames < 1) {
        std::fprintf(stderr, "usage: motion_dump [FRAMES]\n");
        return 2;
    }
    for (const Blobs &b : record_motion(frames)) {
        for (const Ball &ball : b)
            std::printf("%u %u %u ", ball.strength, ball.x, ball.y);
        std::printf("\n");
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}
