// dos_phases.cpp -- PHASES.EXE: where a frame of the DOS build goes, timed
// on the PIT inside the machine that runs it (DOSBox at a fixed cycle
// count, a real PC). In mode 101h, over the demo's motion from its first
// frame to the end of its first whole cycle (frames 142-377), each frame
// as the frame loop makes it, its parts timed apart:
//   clear    clear_frame(0)
//   field    the two blobs placed (as set_ball_position does) and render_field
//   present  present_upper's copies: window A to banks 0-3 (VBE 05h) and a
//            64 KiB memcpy each, without the wait for the retrace
//   poll     key_waiting
// Prints, on standard output, one line a frame of the cycle:
//   "FRAME CLEAR FIELD PRESENT POLL", in clocks of the PIT (1,193,182 Hz).
// Channel 2 counts down from 65536 in mode 2, as REFRESH.COM has it; a part
// must take less than 54.9 ms (about 1,000,000 cycles at 20000). ESC or a
// break ends it early. Run by bench/dosbox_phases.sh.

#include "dos/dos_io.h"
#include "dos/program_text.h"
#include "driver/driver.h"
#include "field/field.h"
#include "frame/frame.h"
#include "pcvideo/pcvideo.h"
#include "pcvideo/pcvideo_entry.h"

#include <string.h>

namespace {

constexpr int CYCLE_FIRST = int(LOOP_FIRST_FRAME), CYCLE_LAST = int(LOOP_LAST_FRAME);

// set_ball_position, which lives beside the demo's main.
void place(int index, int32_t x, int32_t y)
{
    balls[index].x = uint32_t(x);
    balls[index].y = uint32_t(y);
}

// present_upper without its wait: what it copies, as it copies it.
void copy_banks()
{
    uint8_t *window = pc_phys(0xA0000);
    for (uint16_t n = 0; n < FULL_BANKS; n++) {
        PcRegs regs = {0x4F05, 0x0000, 0, n};
        pc_int(0x10, &regs);
        memcpy(window, frame + n * BANK_BYTES, BANK_BYTES);
    }
}

void write_line(const uint32_t *values, int count)
{
    char *at = dos_message;
    for (int i = 0; i < count; i++) {
        at = put_number(at, values[i]);
        *at++ = i + 1 < count ? ' ' : '\r';
    }
    *at++ = '\n';
    write_message(at);
}

}  // namespace

int main(int, char **)
{
    if (init_video() != 0)
        pc_exit(1);
    for (Ball &ball : balls)
        ball.strength = BALL_STRENGTH;
    place(1, BALL1_X, BALL1_Y);
    counter_2_start();

    // The frame loop's motion (driver/main.cpp), frame by frame.
    int32_t sweep_x = SWEEP_START, sweep_base = BASE_START;
    bool moving_left = false;
    static uint32_t lines[CYCLE_LAST - CYCLE_FIRST + 1][5];
    for (int k = 1; k <= CYCLE_LAST; k++) {
        uint16_t t0 = counter_2_read();
        clear_frame(0);
        uint16_t t1 = counter_2_read();
        int32_t rise = sweep_x / RISE_DIVISOR;
        place(0, sweep_x, sweep_base + rise);
        place(2, MIRROR_X - sweep_x, rise + BALL2_Y_BASE);
        render_field();
        uint16_t t2 = counter_2_read();
        copy_banks();
        uint16_t t3 = counter_2_read();
        bool key = key_waiting();
        uint16_t t4 = counter_2_read();
        if (k >= CYCLE_FIRST) {
            uint32_t *line = lines[k - CYCLE_FIRST];
            line[0] = uint32_t(k);
            line[1] = uint16_t(t0 - t1);  // the count goes down
            line[2] = uint16_t(t1 - t2);
            line[3] = uint16_t(t2 - t3);
            line[4] = uint16_t(t3 - t4);
        }
        if (key && read_key() == KEY_ESC)
            break;
        if (!moving_left) {
            sweep_x += SWEEP_STEP;
            if (sweep_x > SWEEP_TURN_HIGH) {
                sweep_base += BASE_SHIFT;
                moving_left = true;
            }
        } else {
            sweep_x -= SWEEP_STEP;
            if (sweep_x < SWEEP_TURN_LOW) {
                sweep_base -= BASE_SHIFT;
                moving_left = false;
            }
        }
    }
    pc_outb(0x61, uint8_t(pc_inb(0x61) & 0xFC));
    shutdown_video();
    for (const uint32_t *line : lines)
        if (line[0] != 0)
            write_line(line, 5);
    return 0;
}
