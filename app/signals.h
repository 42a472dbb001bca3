// signals.h -- the signals that end a run, turned into a request to end it
// as ESC does.

#ifndef APP_SIGNALS_H
#define APP_SIGNALS_H

#include "machine/machine.h"

namespace host {

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ end the run as ESC would: the
// program shuts its display down and every output is finished. SIGPIPE is
// ignored for the length of the run: a write to a closed pipe is then an
// error where it happens, not the end of the process. One at a time.
class QuitOnSignal : public Observer {
public:
    QuitOnSignal();
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal &) = delete;
    QuitOnSignal &operator=(const QuitOnSignal &) = delete;

    void refresh(Machine &pc, uint64_t) override { check(pc); }
    void key_wait(Machine &pc) override { check(pc); }
    void held(Machine &pc) override { check(pc); }

    // The signal that ended the run; 0 when none did.
    int caught() const { return caught_; }
    // The exit status for a run with the demo's `status`: SIGINT is the
    // user's own Ctrl-C and ends as ESC does; any other signal gives
    // 128 + its number, as a shell reports a process it ended -- one that
    // came after the demo ended, while the outputs were finished, too.
    // A signal the caller ignored (nohup's SIGHUP) is not caught at all.
    int exit_status(int status) const;

private:
    void check(Machine &pc);
    int caught_ = 0;
};

}  // namespace host

#endif
