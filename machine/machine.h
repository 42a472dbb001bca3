// machine.h -- the emulated PC behind pcvideo.h on the host.
//
// A VGA with a VESA BIOS (mode 101h through a 64 KiB window, 2 MiB of video
// memory), its DAC and Input Status #1 with the timing of 640 x 480 at
// 59.94 Hz, the BIOS keyboard buffer and the DOS console calls, a heap of a
// given size, and the first megabyte of physical memory with an 8 x 8 ROM
// character set at F000:FA6E.
//
// Time is counted in dots of the 25.175 MHz pixel clock, and it moves only
// as the program reads the status port: each read costs the time until the
// status next changes, so the program sees every edge of it, a retrace is
// never missed, and nothing happens on the display while the program works
// between two reads -- a presentation is never cut by a refresh. In virtual
// time that is all, and a run is deterministic and as fast as the CPU. In
// real time the emulated clock is also held to the host's: a program that
// waits for the retrace sleeps until the host reaches it, and the clock
// stands at the retrace's first dot when the program wakes, however late the
// host woke it. A host that was late is caught up edge by edge, each
// retrace and refresh in its turn, so no frame is lost or shown twice; only
// beyond MAX_LAG_DOTS does the clock jump. An observer that cannot keep up
// (a slow encoder) holds the program before the next refresh, so what it
// takes is always what the display shows; the time held is host time, and
// in real time it ends as a jump. A quit ends any hold at once.

#ifndef MACHINE_MACHINE_H
#define MACHINE_MACHINE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pcvideo/pcvideo.h"

namespace host {

// 640 x 480 at 59.94 Hz: 800 dots a line, 525 lines a refresh.
constexpr uint64_t DOT_HZ = 25175000;
constexpr int DOTS_PER_LINE = 800;
constexpr int VISIBLE_DOTS = 640;
constexpr int LINES_PER_REFRESH = 525;
constexpr int VISIBLE_LINES = 480;
constexpr int RETRACE_FIRST_LINE = 490;  // vertical sync: lines 490 and 491
constexpr int RETRACE_LINES = 2;
constexpr uint64_t DOTS_PER_REFRESH = uint64_t{DOTS_PER_LINE} * LINES_PER_REFRESH;
constexpr uint64_t RETRACE_START = uint64_t{DOTS_PER_LINE} * RETRACE_FIRST_LINE;

// The VGA's ports the machine answers: the DAC's read index, write index
// and data (three 6-bit components a colour), and Input Status #1.
constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;
constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t PORT_DAC_DATA = 0x3C9;
constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA;

constexpr uint8_t STATUS_BLANKING = 0x01;  // Input Status #1, bit 0
constexpr uint8_t STATUS_RETRACE = 0x08;   // bit 3

constexpr uint32_t PHYS_BYTES = 0x110000;  // the first megabyte and the 64 KiB above
constexpr uint32_t WINDOW_ADDRESS = 0xA0000;
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint32_t TEXT_ADDRESS = 0xB8000;
constexpr uint32_t FONT_ADDRESS = 0xFFA6E;
constexpr uint32_t VRAM_BYTES = 2 * 1024 * 1024;
constexpr uint16_t VRAM_BANKS = VRAM_BYTES / WINDOW_BYTES;

// Input Status #1 at dot `at` of a refresh. 32-bit arithmetic with constant
// divisors: the retrace wait runs it a thousand times a refresh.
inline uint8_t status_in_refresh(uint32_t at)
{
    uint32_t line = at / DOTS_PER_LINE, column = at - line * DOTS_PER_LINE;
    return (column >= VISIBLE_DOTS || line >= VISIBLE_LINES ? STATUS_BLANKING : 0) |
           (line - RETRACE_FIRST_LINE < RETRACE_LINES ? STATUS_RETRACE : 0);
}

// The dot of the refresh after `at` at which the status next changes
// (DOTS_PER_REFRESH: the next refresh's first dot).
inline uint32_t next_status_change(uint32_t at)
{
    uint32_t line = at / DOTS_PER_LINE, column = at - line * DOTS_PER_LINE;
    if (line < VISIBLE_LINES - 1 || (line == VISIBLE_LINES - 1 && column < VISIBLE_DOTS))
        return column < VISIBLE_DOTS ? line * DOTS_PER_LINE + VISIBLE_DOTS : (line + 1) * DOTS_PER_LINE;
    if (line < RETRACE_FIRST_LINE)
        return RETRACE_FIRST_LINE * DOTS_PER_LINE;
    if (line < RETRACE_FIRST_LINE + RETRACE_LINES)
        return (RETRACE_FIRST_LINE + RETRACE_LINES) * DOTS_PER_LINE;
    return DOTS_PER_REFRESH;
}

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr uint32_t SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;

constexpr std::size_t KEY_BUFFER_SLOTS = 15;
constexpr uint32_t DEFAULT_MEMORY_KIB = 16 * 1024;

enum class VideoMode { Text3, Vbe101 };

using Dac = std::array<uint8_t, 768>;  // 256 x red, green, blue, 6-bit levels

// A 6-bit DAC level as an 8-bit colour: (v << 2) | (v >> 4), so 63 is 255.
constexpr uint8_t dac_to_8bit(uint8_t level)
{
    return uint8_t(level << 2 | level >> 4);
}

// The 8 x 8 character set in the ROM: codes 0..127, 8 bytes each.
extern const std::array<uint8_t, 128 * 8> rom_font;

class Machine;

// What watches the machine run: a window, a recorder, a script of keys, a
// test. Every call comes on the program's own thread, from inside a machine
// operation, and in the order the events have on the emulated clock.
class Observer {
public:
    virtual ~Observer() = default;
    // A refresh begins to scan the screen out; `elapsed` refreshes have begun
    // since the last call (more than one only when the host fell so far
    // behind that the machine skipped ahead, see Machine).
    virtual void refresh(Machine &, uint64_t elapsed) { (void)elapsed; }
    // A vertical retrace begins.
    virtual void retrace(Machine &) {}
    // The mode is about to change from `from` to `to`; video memory still
    // holds what the old mode showed.
    virtual void mode_change(Machine &, VideoMode from, VideoMode to) { (void)from, (void)to; }
    // A byte went out to an I/O port.
    virtual void port_written(Machine &, uint16_t port, uint8_t value) { (void)port, (void)value; }
    // Window A now shows bank `bank`.
    virtual void window_moved(Machine &, uint16_t bank) { (void)bank; }
    // The program waits for a key (INT 21h 08h with nothing typed).
    virtual void key_wait(Machine &) {}
    // Whether the observer still works on what it was given and cannot
    // take the next refresh yet (an encoder behind the display), after
    // waiting up to `wait_ns` of the host's time for it. The machine then
    // holds the program, and its clock falls behind the host's meanwhile.
    virtual bool behind(Machine &, uint64_t wait_ns)
    {
        (void)wait_ns;
        return false;
    }
    // The machine holds the program for an observer that is behind: a
    // chance to look for a quit (a window's events, a signal) meanwhile.
    virtual void held(Machine &) {}
    // A quit was requested (once, request_quit): work done on the side may
    // wait until the run has ended, so that it ends at once.
    virtual void quitting(Machine &) {}
};

// The host's clock, in nanoseconds from any origin, and a way to wait on
// it. The system's monotonic clock unless a platform (the web page, a test)
// brings its own.
class HostClock {
public:
    virtual ~HostClock() = default;
    virtual uint64_t now_ns() = 0;
    // Returns at `ns` or later.
    virtual void sleep_until_ns(uint64_t ns) = 0;
};
HostClock &system_clock();

// INT 21h 4Ch, or pc_exit: unwinds the program back to whoever runs it.
struct ProcessExit {
    uint8_t status;
};

// In real time the emulated clock may fall behind the host's by this much
// (four refreshes) and catch up; further behind, it jumps ahead and the
// refreshes in between show one picture.
constexpr uint64_t MAX_LAG_DOTS = 4 * DOTS_PER_REFRESH;

// How long the machine waits on an observer that is behind between two
// looks for a quit (Observer::behind, Observer::held).
constexpr uint64_t HOLD_STEP_NS = 5000000;

class Machine {
public:
    struct Config {
        uint32_t memory_kib = DEFAULT_MEMORY_KIB;
        bool real_time = false;
        HostClock *clock = nullptr;  // real time: null for system_clock()
    };

    explicit Machine(Config config);
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Observers are called in the order attached. One that goes away before
    // the machine detaches itself first.
    void attach(Observer *observer) { observers_.push_back(observer); }
    void detach(Observer *observer);

    // The operations of pcvideo.h.
    void interrupt(uint8_t vector, PcRegs &regs);
    // Input Status #1 inline: a retrace wait reads it a thousand times a
    // refresh.
    uint8_t in(uint16_t port) { return port == PORT_INPUT_STATUS_1 ? read_status() : in_other(port); }
    void out(uint16_t port, uint8_t value);
    uint8_t *phys(uint32_t address);
    void *alloc(uint32_t bytes);
    void free(void *block);

    // The keyboard: a keystroke into the BIOS buffer (scan code, character;
    // character 0 for an extended key). False when the buffer was full.
    // Called by the frontends (window/keys.cpp's table, the page), FrameLimit
    // and the tests.
    // An extended key (character 0, or E0h from the enhanced keyboard's grey
    // keys) reaches the program as two characters: 0, then its scan code. So
    // Down arrow reads as 0 then 50h, which is also 'P'; Up 0 then 48h 'H',
    // Left 4Bh 'K', Right 4Dh 'M', F1 3Bh ';'. A program that tells keys
    // apart must read the character after a 0 as a scan code, never as a key
    // of its own. The second half is always delivered, a scan code of 0
    // included, so that such a program never takes the next key typed as
    // the scan code it waits for.
    bool type_key(uint8_t character, uint8_t scan = 0);
    // Empties the buffer and types ESC: a request to end the run (a
    // signal, a closed window, the user's ESC in a window).
    void request_quit();
    std::size_t keys_waiting() const { return keys_.size() + (scan_pending_ ? 1 : 0); }
    // Whether a quit was requested (a typed ESC alone, as a frame limit
    // types it, is the program's own business): the run is ending. From
    // then on the machine holds the program for no observer, and in real
    // time a clock behind the host's goes straight to it rather than
    // catching up refresh by refresh.
    bool quit_requested() const { return quit_requested_; }

    // The display as it stands: video memory (the window's content
    // included), the DAC, the mode.
    const uint8_t *vram();
    // The banks (bit n: bank n) the window has shown since the last call:
    // the only ones the program can have written. The bank it shows now is
    // always among them.
    uint32_t take_touched_banks();
    const Dac &dac() const { return dac_; }
    VideoMode mode() const { return mode_; }
    uint16_t bank() const { return bank_; }

    // The emulated clock, in dots since power-on.
    uint64_t now_dots() const { return dot_; }
    // In real time, how far the emulated clock is behind the host's; 0 in
    // virtual time.
    uint64_t lag_dots();
    // In real time, the host's clock (in its nanoseconds) when the emulated
    // clock was or will be at `dot`.
    uint64_t host_ns_at(uint64_t dot) const;
    uint64_t retraces() const { return retraces_; }
    uint8_t status_at(uint64_t dot) const;

    uint32_t heap_in_use() const { return heap_used_; }

private:
    void video_bios(PcRegs &regs);
    void vesa_bios(PcRegs &regs);
    void dos(PcRegs &regs);
    void set_mode(VideoMode mode, bool clear);
    bool map_bank(uint16_t bank);
    void flush_window();
    // Input Status #1. In virtual time a read costs the time until the
    // status next changes; inline, as the ports are.
    uint8_t read_status()
    {
        if (config_.real_time)
            return read_status_real_time();
        uint32_t at = uint32_t(dot_ - refresh_start_);
        uint8_t status = status_in_refresh(at);
        uint64_t next = refresh_start_ + next_status_change(at);
        if (next < next_event_)
            dot_ = next;  // within the refresh, before its retrace: nothing else happens
        else
            advance_to(next);
        return status;
    }
    uint8_t read_status_real_time();
    uint8_t in_other(uint16_t port);
    uint64_t host_dots();
    void advance_to(uint64_t dot);
    void hold();
    void sleep_until(uint64_t dot);
    void wait_for_key();
    template <typename... Args, typename... Given>
    void notify(void (Observer::*event)(Machine &, Args...), Given... args);

    struct AlignedDeleter {
        void operator()(void *block) const;  // platform::free_aligned
    };

    Config config_;
    std::unique_ptr<uint8_t[], AlignedDeleter> phys_;  // PHYS_BYTES
    std::unique_ptr<uint8_t[], AlignedDeleter> vram_;  // VRAM_BYTES
    uint16_t bank_ = 0;
    uint32_t touched_banks_ = ~0u;  // since the last take_touched_banks
    VideoMode mode_ = VideoMode::Text3;

    Dac dac_{};
    uint8_t dac_index_ = 0;
    uint8_t dac_component_ = 0;
    uint8_t dac_read_index_ = 0;
    uint8_t dac_read_component_ = 0;

    std::deque<uint16_t> keys_;  // scan code << 8 | character
    uint8_t pending_scan_ = 0;   // the second half of an extended key
    bool scan_pending_ = false;  // pending_scan_ is still to be read (it may be 0)
    bool quit_requested_ = false;

    uint64_t dot_ = 0;                     // the emulated clock
    uint64_t refresh_start_ = 0;           // the dot at which the refresh holding dot_ began
    uint64_t next_event_ = RETRACE_START;  // the next retrace or refresh to begin
    uint64_t start_ns_ = 0;                // real time: the host clock at dot 0
    uint64_t retraces_ = 0;
    bool last_poll_idle_ = false;  // the previous status read was outside the retrace

    std::unordered_map<void *, uint32_t> heap_blocks_;
    uint32_t heap_used_ = 0;

    std::vector<Observer *> observers_;
};

// The machine that pcvideo.h reaches; one at a time.
void install(Machine *machine);
Machine *installed();

// `pc` installed while the guard lives; the one before is put back however
// the scope is left (an exception included).
class Installed {
public:
    explicit Installed(Machine &pc) : before_(installed()) { install(&pc); }
    ~Installed() { install(before_); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;

private:
    Machine *before_;
};

// A program's main: what the frontend gives the PC to run.
using ProgramMain = int (*)(int argc, char **argv);

// Runs `program` on `pc`, installed for the run, and gives its exit status
// whether it returned or ended the process; the machine installed before
// is put back on any exit.
int run_program(Machine &pc, ProgramMain program);

}  // namespace host

#endif
