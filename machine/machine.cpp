// machine.cpp -- the emulated PC: BIOS, DOS console, VGA ports, memory, time.

#include "machine/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <new>

#include "platform/platform.h"

namespace host {

namespace {

constexpr uint64_t NS = 1000000000u;

uint64_t ns_to_dots(uint64_t ns)
{
    return ns / NS * DOT_HZ + ns % NS * DOT_HZ / NS;
}

uint64_t dots_to_ns(uint64_t dots)
{
    return dots / DOT_HZ * NS + (dots % DOT_HZ * NS + DOT_HZ - 1) / DOT_HZ;
}

// Events that have begun at or before dot t (none at dot 0 itself).
uint64_t refreshes_by(uint64_t t)
{
    return t / DOTS_PER_REFRESH;
}
uint64_t retraces_by(uint64_t t)
{
    return t < RETRACE_START ? 0 : (t - RETRACE_START) / DOTS_PER_REFRESH + 1;
}

class SystemClock : public HostClock {
public:
    uint64_t now_ns() override { return platform::monotonic_ns(); }
    void sleep_until_ns(uint64_t ns) override { platform::sleep_until_ns(ns); }
};

}  // namespace

HostClock &system_clock()
{
    static SystemClock clock;
    return clock;
}

Machine::Machine(Config config) : config_(config)
{
    // Both on page boundaries: the window's copies to and from video
    // memory then run at full speed.
    phys_.reset(static_cast<uint8_t *>(platform::alloc_aligned(4096, PHYS_BYTES)));
    vram_.reset(static_cast<uint8_t *>(platform::alloc_aligned(4096, VRAM_BYTES)));
    if (phys_ == nullptr || vram_ == nullptr)
        throw std::bad_alloc();
    std::memset(phys_.get(), 0, PHYS_BYTES);
    std::memset(vram_.get(), 0, VRAM_BYTES);
    std::copy(rom_font.begin(), rom_font.end(), phys_.get() + FONT_ADDRESS);
    set_mode(VideoMode::Text3, true);
    if (config_.real_time) {
        if (config_.clock == nullptr) {
            config_.clock = &system_clock();
            platform::precise_wake_ups();  // the retrace lasts 64 us
        }
        start_ns_ = config_.clock->now_ns();
    }
}

void Machine::AlignedDeleter::operator()(void *block) const
{
    platform::free_aligned(block);
}

Machine::~Machine()
{
    for (auto &block : heap_blocks_)
        std::free(block.first);
}

void Machine::detach(Observer *observer)
{
    std::erase(observers_, observer);
}

template <typename... Args, typename... Given>
void Machine::notify(void (Observer::*event)(Machine &, Args...), Given... args)
{
    for (Observer *o : observers_)
        (o->*event)(*this, args...);
}

// ---- time ------------------------------------------------------------------

uint8_t Machine::status_at(uint64_t dot) const
{
    return status_in_refresh(uint32_t(dot % DOTS_PER_REFRESH));
}

// The host's clock in dots since dot 0. Where it reads earlier than the
// emulated clock by more than MAX_LAG_DOTS (a clock set back, a host clock
// read before the start), dot 0 moves with it: the emulated clock waits for
// the host by no more than that, whatever the host's clock does.
uint64_t Machine::host_dots()
{
    uint64_t now = config_.clock->now_ns();
    int64_t elapsed = int64_t(now - start_ns_), emulated = int64_t(dots_to_ns(dot_));
    if (elapsed < emulated - int64_t(dots_to_ns(MAX_LAG_DOTS))) {
        start_ns_ = now - uint64_t(emulated);
        elapsed = emulated;
    }
    return ns_to_dots(uint64_t(elapsed));
}

uint64_t Machine::host_ns_at(uint64_t dot) const
{
    return start_ns_ + dots_to_ns(dot);
}

uint64_t Machine::lag_dots()
{
    if (!config_.real_time)
        return 0;
    uint64_t host = host_dots();
    return host > dot_ ? host - dot_ : 0;
}

// Moves time on to `dot` and tells the observers what began on the way, in
// order. Every step but a jump over MAX_LAG_DOTS crosses one event at most;
// most cross none and cost a compare.
void Machine::advance_to(uint64_t dot)
{
    if (dot <= dot_)
        return;
    if (dot < next_event_) {
        dot_ = dot;
        return;
    }
    hold();
    uint64_t new_retraces = retraces_by(dot) - retraces_by(dot_);
    uint64_t new_refreshes = refreshes_by(dot) - refreshes_by(dot_);
    dot_ = dot;
    refresh_start_ = dot - dot % DOTS_PER_REFRESH;
    next_event_ = refresh_start_ + (dot - refresh_start_ < RETRACE_START ? RETRACE_START : DOTS_PER_REFRESH);
    bool refresh_last = dot - refresh_start_ < RETRACE_START;
    if (new_refreshes && !refresh_last)
        notify(&Observer::refresh, new_refreshes);
    if (new_retraces) {
        retraces_ += new_retraces;
        notify(&Observer::retrace);
    }
    if (new_refreshes && refresh_last)
        notify(&Observer::refresh, new_refreshes);
}

// Before a retrace or refresh begins: waits while an observer is behind,
// each HOLD_STEP_NS giving the observers a look for a quit, which ends the
// wait. Costs one call an observer when none is behind.
void Machine::hold()
{
    for (;;) {
        bool waiting = false;
        for (std::size_t i = 0; i < observers_.size() && !waiting && !quit_requested_; i++)
            waiting = observers_[i]->behind(*this, HOLD_STEP_NS);
        if (!waiting)
            return;
        notify(&Observer::held);
    }
}

// Real time: sleeps until the host's clock reaches `dot`, then stands the
// emulated clock there, however late the wake-up. The program is asleep, so
// a refresh that begins meanwhile scans out what it left in video memory.
void Machine::sleep_until(uint64_t dot)
{
    if (host_dots() < dot)
        config_.clock->sleep_until_ns(start_ns_ + dots_to_ns(dot));
    advance_to(dot);
}

// Input Status #1 in real time (virtual time is read_status, in the
// header): the emulated clock moves to the host's, but never past the next
// start or end of a retrace: a host that was late is caught up one retrace
// edge a read, so the program sees every retrace. A program that reads
// twice in a row outside the retrace, level with the host, is waiting for
// one, and sleeps until it begins: one wake-up a frame.
uint8_t Machine::read_status_real_time()
{
    uint32_t at = uint32_t(dot_ - refresh_start_);
    bool in_retrace = status_in_refresh(at) & STATUS_RETRACE;
    uint64_t edge = refresh_start_ + RETRACE_START + (in_retrace ? RETRACE_LINES * DOTS_PER_LINE : 0);
    if (!in_retrace && at >= RETRACE_START)
        edge += DOTS_PER_REFRESH;  // past this refresh's retrace: the next one's
    uint64_t host = host_dots();
    if (host > dot_ + MAX_LAG_DOTS || (quit_requested_ && host > dot_))
        advance_to(host);  // too far behind to catch up, or ending: no refresh is worth it
    else if (host >= edge)
        advance_to(edge);  // behind the host: up to the edge, and no further
    else if (!in_retrace && last_poll_idle_)
        sleep_until(edge);  // the poll that sees the retrace begin
    else
        advance_to(host);
    uint8_t status = status_at(dot_);
    last_poll_idle_ = !(status & STATUS_RETRACE);
    return status;
}

// ---- ports -----------------------------------------------------------------

uint8_t Machine::in_other(uint16_t port)
{
    switch (port) {
    case PORT_DAC_DATA: {
        uint8_t value = dac_[dac_read_index_ * 3 + dac_read_component_];
        if (++dac_read_component_ == 3) {
            dac_read_component_ = 0;
            dac_read_index_++;
        }
        return value;
    }
    default:
        return 0xFF;  // nothing answers: the bus floats high
    }
}

void Machine::out(uint16_t port, uint8_t value)
{
    notify(&Observer::port_written, port, value);
    switch (port) {
    case PORT_DAC_READ_INDEX:
        dac_read_index_ = value;
        dac_read_component_ = 0;
        break;
    case PORT_DAC_WRITE_INDEX:
        dac_index_ = value;
        dac_component_ = 0;
        break;
    case PORT_DAC_DATA:
        dac_[dac_index_ * 3 + dac_component_] = value & 0x3F;
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            dac_index_++;  // wraps at 256
        }
        break;
    default:
        break;
    }
}

// ---- memory ----------------------------------------------------------------

uint8_t *Machine::phys(uint32_t address)
{
    if (address >= PHYS_BYTES)
        std::abort();  // beyond the HMA: no such memory on this machine
    return phys_.get() + address;
}

// The window at A0000h holds the mapped bank; the rest of video memory
// lives in vram_. A bank change writes the window back and maps the new
// bank in, which is what the card's address decoder does for free.
void Machine::flush_window()
{
    std::memcpy(vram_.get() + uint32_t{bank_} * WINDOW_BYTES, phys_.get() + WINDOW_ADDRESS, WINDOW_BYTES);
}

bool Machine::map_bank(uint16_t bank)
{
    if (bank >= VRAM_BANKS)
        return false;
    if (bank != bank_) {
        flush_window();
        bank_ = bank;
        touched_banks_ |= 1u << bank_;
        std::memcpy(phys_.get() + WINDOW_ADDRESS, vram_.get() + uint32_t{bank_} * WINDOW_BYTES, WINDOW_BYTES);
    }
    return true;
}

uint32_t Machine::take_touched_banks()
{
    uint32_t banks = touched_banks_;
    touched_banks_ = 1u << bank_;
    return banks;
}

const uint8_t *Machine::vram()
{
    flush_window();
    return vram_.get();
}

void *Machine::alloc(uint32_t bytes)
{
    uint64_t limit = uint64_t{config_.memory_kib} * 1024;
    if (heap_used_ + uint64_t{bytes} > limit)
        return nullptr;
    void *block = std::malloc(bytes ? bytes : 1);
    if (block == nullptr)
        return nullptr;
    heap_blocks_[block] = bytes;
    heap_used_ += bytes;
    return block;
}

void Machine::free(void *block)
{
    auto it = heap_blocks_.find(block);
    if (it == heap_blocks_.end())
        return;  // null, or not ours
    heap_used_ -= it->second;
    heap_blocks_.erase(it);
    std::free(block);
}

// ---- BIOS ------------------------------------------------------------------

void Machine::set_mode(VideoMode mode, bool clear)
{
    if (mode != mode_)
        notify(&Observer::mode_change, mode_, mode);
    mode_ = mode;
    if (mode == VideoMode::Vbe101) {
        touched_banks_ = ~0u;
        if (clear) {
            std::memset(vram_.get(), 0, VRAM_BYTES);
            std::memset(phys_.get() + WINDOW_ADDRESS, 0, WINDOW_BYTES);
        }
        map_bank(0);
    } else if (clear) {
        for (uint32_t cell = 0; cell < 80 * 25; cell++) {
            phys_[TEXT_ADDRESS + 2 * cell] = ' ';
            phys_[TEXT_ADDRESS + 2 * cell + 1] = 0x07;  // light grey on black
        }
    }
}

void Machine::video_bios(PcRegs &regs)
{
    uint8_t ah = regs.ax >> 8;
    uint8_t al = regs.ax & 0xFF;
    if (ah == 0x4F) {
        vesa_bios(regs);
    } else if (ah == 0x00 && (al & 0x7F) == 0x03) {
        set_mode(VideoMode::Text3, !(al & 0x80));
    }
    // Other functions and modes are not part of this card's BIOS.
}

void Machine::vesa_bios(PcRegs &regs)
{
    constexpr uint16_t OK = 0x004F, FAILED = 0x014F;
    switch (regs.ax & 0xFF) {
    case 0x02: {  // set mode: bits 0..13 the mode, 14 linear, 15 keep memory
        uint16_t mode = regs.bx & 0x3FFF;
        bool linear = regs.bx & 0x4000;
        bool keep = regs.bx & 0x8000;
        if (mode == 0x101 && !linear) {
            set_mode(VideoMode::Vbe101, !keep);
            regs.ax = OK;
        } else if (mode == 0x003 && !linear) {
            set_mode(VideoMode::Text3, !keep);
            regs.ax = OK;
        } else {
            regs.ax = FAILED;
        }
        break;
    }
    case 0x05: {  // window control: BH 0 set, 1 get; BL the window; DX the position
        uint8_t bh = regs.bx >> 8;
        uint8_t bl = regs.bx & 0xFF;
        if (bl != 0 || bh > 1) {
            regs.ax = FAILED;  // window A is the only one
        } else if (bh == 1) {
            regs.dx = bank_;
            regs.ax = OK;
        } else if (map_bank(regs.dx)) {
            regs.ax = OK;
            notify(&Observer::window_moved, regs.dx);
        } else {
            regs.ax = FAILED;
        }
        break;
    }
    default:
        break;  // unknown: AL is left as it was, not 4Fh
    }
}

// ---- DOS and the keyboard --------------------------------------------------

bool Machine::type_key(uint8_t character, uint8_t scan)
{
    if (keys_.size() >= KEY_BUFFER_SLOTS)
        return false;  // the BIOS beeps and drops it
    keys_.push_back(uint16_t(scan << 8 | character));
    return true;
}

void Machine::request_quit()
{
    bool first = !quit_requested_;
    quit_requested_ = true;
    keys_.clear();
    scan_pending_ = false;
    type_key(27, 0x01);
    if (first)
        notify(&Observer::quitting);
}

void Machine::wait_for_key()
{
    while (keys_.empty()) {
        notify(&Observer::key_wait);
        if (!keys_.empty())
            break;
        uint64_t next = refreshes_by(dot_) * DOTS_PER_REFRESH + DOTS_PER_REFRESH;
        if (config_.real_time)
            sleep_until(next);
        else
            advance_to(next);
    }
}

void Machine::dos(PcRegs &regs)
{
    uint8_t ah = regs.ax >> 8;
    switch (ah) {
    case 0x0B:  // standard input status
        regs.ax = (regs.ax & 0xFF00) | (keys_waiting() ? 0xFF : 0x00);
        break;
    case 0x08: {  // character input without echo; an extended key as 0, then its scan code
        // (type_key in machine.h: Down arrow is 0 then 50h 'P')
        uint8_t character;
        if (scan_pending_) {
            character = pending_scan_;
            scan_pending_ = false;
        } else {
            wait_for_key();
            uint16_t key = keys_.front();
            keys_.pop_front();
            character = key & 0xFF;
            if (character == 0 || character == 0xE0) {
                character = 0;
                pending_scan_ = key >> 8;
                scan_pending_ = true;  // even a scan code of 0 is the second half
            }
        }
        regs.ax = (regs.ax & 0xFF00) | character;
        break;
    }
    case 0x4C:  // terminate with a return code
        throw ProcessExit{uint8_t(regs.ax & 0xFF)};
    default:
        break;
    }
}

void Machine::interrupt(uint8_t vector, PcRegs &regs)
{
    if (vector == 0x10)
        video_bios(regs);
    else if (vector == 0x21)
        dos(regs);
}

}  // namespace host
