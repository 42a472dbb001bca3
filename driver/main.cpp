// main.cpp -- start-up, the frame loop and the sweep that moves blobs 0 and 2.

#include "driver/driver.h"
#include "field/field.h"
#include "frame/frame.h"
#include "frame/palette.h"
#include "pcvideo/pcvideo.h"
#include "text/text.h"

// Sets up the display, draws two texts once, then moves blobs 0 and 2 one step a pass and renders
// them until ESC is read. The position of both blobs comes from sweep_x and sweep_base alone, so
// they mirror each other sideways while rising and falling together.
static const char TITLE[] = "GLORIVANT";
static const char CREDIT[] = "realizadas por  TERVOLDEN";

void set_ball_position(int index, int32_t x, int32_t y)
{
    balls[index].x = static_cast<uint32_t>(x);
    balls[index].y = static_cast<uint32_t>(y);
}

int main(int, char **)
{
    int32_t sweep_x = SWEEP_START;
    int32_t sweep_base = BASE_START;
    uint8_t moving_left = 0;
    int last_key = -1;  // no key read yet

    if (init_video() != 0)
        pc_exit(1);  // no frame: the display is untouched, nothing is said
    clear_frame(0);
    build_palette();
    draw_text2(TITLE, 50, 420, 1);
    draw_text(CREDIT, 195, 427, 1);
    present_full();

    for (Ball &ball : balls)
        ball.strength = BALL_STRENGTH;
    // Blob 1 is placed only here; the loop never moves it.
    set_ball_position(1, BALL1_X, BALL1_Y);

    while (last_key != KEY_ESC) {
        clear_frame(0);
        int32_t rise = sweep_x / RISE_DIVISOR;
        set_ball_position(0, sweep_x, sweep_base + rise);
        set_ball_position(2, MIRROR_X - sweep_x, rise + BALL2_Y_BASE);
        render_field();
        present_upper();

        if (!moving_left) {
            sweep_x += SWEEP_STEP;
            // From 80 the first leg turns at 503, after 141 steps; later legs run between 149 and
            // 503, 118 steps each. The base alternates between 250 and 290, so the equal shifts
            // keep it from drifting.
            if (sweep_x > SWEEP_TURN_HIGH) {
                sweep_base += BASE_SHIFT;
                moving_left = 1;
            }
        } else {
            sweep_x -= SWEEP_STEP;
            if (sweep_x < SWEEP_TURN_LOW) {
                sweep_base -= BASE_SHIFT;
                moving_left = 0;
            }
        }

        // Asked first, because reading with no character there would wait and halt the motion.
        if (key_waiting())
            last_key = read_key();
    }

    shutdown_video();
    return 0;
}
