// signals.h -- the signals that end a run, turned into a request to end it
// as ESC does.

#ifndef APP_SIGNALS_H
#define APP_SIGNALS_H

#include "machine/machine.h"

namespace host {

// SIGINT and SIGTERM end the run as ESC would: the program shuts its display
// down and every output is finished. One at a time.
class QuitOnSignal : public Observer {
public:
    QuitOnSignal();
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal &) = delete;
    QuitOnSignal &operator=(const QuitOnSignal &) = delete;

    void refresh(Machine &pc, uint64_t) override { check(pc); }
    void key_wait(Machine &pc) override { check(pc); }

private:
    void check(Machine &pc);
};

}  // namespace host

#endif
