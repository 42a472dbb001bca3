// recording.h -- what a recording of the screen takes, whatever the format:
// the picture every refresh scans out in graphics mode, and the last one the
// program presented before it left graphics mode.

#ifndef OUTPUT_RECORDING_H
#define OUTPUT_RECORDING_H

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "machine/run.h"
#include "output/output_file.h"

namespace host {

class Recording : public Observer {
public:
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

protected:
    // The screen in `pc` as refresh `at` scans it out, refreshes counted from
    // the first one recorded; the refreshes between the last call and this
    // one showed the picture before.
    virtual void shown(Machine &pc, uint64_t at) = 0;
    // A write failed: the run is asked to end, as ESC would, so that the
    // other outputs are finished; close() gives the reason.
    void give_up();
    bool started() const { return started_; }

private:
    FrameClock clock_;
    bool graphics_ = false, started_ = false;
    uint64_t now_ = 0;
    int64_t first_ = 0, last_ = INT64_MAX;
    Machine *machine_ = nullptr;
};

}  // namespace host

#endif
