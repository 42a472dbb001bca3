// window.h -- the emulated display in an SDL2 window.

#ifndef WINDOW_WINDOW_H
#define WINDOW_WINDOW_H

#include <memory>
#include <string>

#include "machine/machine.h"
#include "output/scanout.h"

struct SDL_Window;
struct SDL_Surface;

namespace host {

// Where the 640 x 480 picture goes in an output of out_w x out_h pixels:
// the largest whole scale that fits, centred, the rest black. An output
// smaller than 640 x 480 gets the picture shrunk to fit, its shape kept.
Rect fit_picture(int out_w, int out_h);

// The largest whole scale at which a 640 x 480 window fits a desktop of
// desk_w x desk_h; 1 at least.
int default_scale(int desk_w, int desk_h);

// Shows every refresh of the emulated display, sharp, and hands the keys to
// the PC's keyboard buffer. Closing it asks the program to end as ESC does;
// Alt+Enter and F11 toggle fullscreen; F12 saves a screenshot.
class Window : public Observer {
public:
    // Null, with a reason in `error`, when there is no display to open on.
    static std::unique_ptr<Window> open(int scale, std::string &error);
    ~Window() override;

    void refresh(Machine &pc, uint64_t elapsed) override;
    void key_wait(Machine &pc) override { pump(pc); }

private:
    Window() = default;
    void pump(Machine &pc);
    void draw(Machine *pc);
    void screenshot(Machine &pc);

    SDL_Window *window_ = nullptr;
    SDL_Surface *stage_ = nullptr;    // 32-bit picture, when the window's surface cannot take it
    SDL_Surface *surface_ = nullptr;  // the window's surface as last drawn
    int surface_w_ = 0, surface_h_ = 0;
    bool graphics_ = false;
    std::unique_ptr<ScanOut> scan_ = std::make_unique<ScanOut>();
};

} // namespace host

#endif
