// recording.h -- what a recording of the screen takes, whatever the format:
// the picture every refresh scans out in graphics mode, and the last one the
// program presented before it left graphics mode.

#ifndef OUTPUT_RECORDING_H
#define OUTPUT_RECORDING_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "output/output_file.h"

namespace host {

// Pictures taken but not yet written that a recording may owe before the
// machine holds the program for it (Observer::behind).
constexpr std::size_t PICTURES_OWED = 2;

// A recording writes on a thread of its own: each refresh's picture is
// copied and handed over, so however slow the encoder the program's thread
// is never inside it, and a quit is seen at once. An encoder that falls
// PICTURES_OWED pictures behind holds the program (the display does not
// change meanwhile); in real time the machine's clock then jumps, and the
// refreshes held show one picture for as long as the hold lasted. A quit
// that finds the encoder behind ends the recording there: it owes no more
// than it had, and they are written once the run has ended (the thread
// waits meanwhile). Where no thread can be had, the pictures are written
// on the program's thread as they come.
class Recording : public Observer {
public:
    ~Recording() override;

    // The file, and writing it to the end: complete under its name or not
    // there (OutputFile). A run that never left text mode leaves no file.
    virtual bool open(const std::string &path, std::string &error) = 0;
    virtual bool close(std::string &error) = 0;
    virtual const OutputFile &file() const = 0;

    // Only the refreshes that show frames `first` to `last` of the demo
    // (0: the opening screen); every one by default.
    void set_span(int64_t first, int64_t last)
    {
        first_ = first;
        last_ = last;
    }

    void refresh(Machine &pc, uint64_t elapsed) final;
    void mode_change(Machine &pc, VideoMode from, VideoMode to) final;
    void window_moved(Machine &, uint16_t bank) final { clock_.window_moved(bank); }
    bool behind(Machine &pc, uint64_t wait_ns) final;
    void quitting(Machine &) final;

protected:
    Recording();
    // The screen as refresh `at` scans it out, refreshes counted from the
    // first one recorded; the refreshes between the last call and this one
    // showed the picture before. Called in order on the recording's thread.
    virtual void shown(const uint8_t *pixels, const Dac &dac, uint64_t at) = 0;
    // Waits until every picture taken is written (`write` false: drops
    // those not yet begun), then stops the thread; what went wrong there
    // for want of memory is thrown here. The first thing close() and the
    // destructor of a recording do.
    void finish_pictures(bool write = true);
    // A write failed: the run is asked to end, as ESC would, so that the
    // other outputs are finished; close() gives the reason. From any thread.
    void give_up();
    bool started() const { return started_; }
    // Called by a recording for each image or frame it encodes: a test's
    // stand-in for a slow encoder (GLORIVANT_TEST_PICTURE_MS).
    void slow_down() const;

private:
    struct Picture {
        std::vector<uint8_t> pixels;
        Dac dac;
        uint64_t at;
    };
    void take(Machine &pc);
    void write(Picture &picture);
    void work();
    void check_gave_up();

    FrameClock clock_;
    bool graphics_ = false, started_ = false, ended_ = false;
    uint64_t now_ = 0;
    int64_t first_ = 0, last_ = INT64_MAX;
    Machine *machine_ = nullptr;

    // Between the program's thread and the recording's.
    std::mutex mutex_;
    std::condition_variable taken_, written_;
    std::deque<Picture> owed_;                 // taken, not yet begun
    std::vector<std::vector<uint8_t>> spare_;  // buffers of written pictures
    bool stopping_ = false;
    bool paused_ = false;         // a quit: the run's end first, then the pictures owed
    std::exception_ptr failure_;  // thrown on the recording's thread
    std::thread thread_;
    bool threadless_ = false;  // no thread could be had
    bool gave_up_ = false;     // under mutex_
    uint64_t slow_ns_ = 0;     // GLORIVANT_TEST_PICTURE_MS
};

}  // namespace host

#endif
