// window.h -- the emulated display in an SDL2 window.

#ifndef WINDOW_WINDOW_H
#define WINDOW_WINDOW_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "output/rect.h"
#include "output/scanout.h"
#include "window/bands.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

// Where the 640 x 480 picture goes in an output of out_w x out_h pixels:
// the largest whole scale that fits, centred, the rest black. An output
// smaller than 640 x 480 gets the picture shrunk to fit, its shape kept.
Rect fit_picture(int out_w, int out_h);

// The largest whole scale at which a 640 x 480 window fits a desktop of
// desk_w x desk_h; 1 at least.
int default_scale(int desk_w, int desk_h);

// How the window starts.
struct WindowSettings {
    int scale = 0;  // 0: the largest that fits the screen
    bool fullscreen = false;
    std::FILE *messages = stdout;  // where F12 says what it saved
};

// Shows every refresh of the emulated display, sharp, and hands the keys to
// the PC's keyboard buffer. Closing it asks the program to end as ESC does;
// Alt+Enter and F11 toggle fullscreen; F12 saves a screenshot.
//
// Two ways to the monitor. Where SDL has a renderer on a GPU (on Linux only
// looked for where a DRM render node is), a streaming
// texture takes the changed rectangle and is presented with vsync, so the
// monitor never tears. Elsewhere (a software renderer, a GL on the CPU,
// Xvfb) the picture goes straight into the window's surface, only the
// changed runs converted and the bands of
// rows that changed sent: that keeps the CPU low, and with no
// GPU there is no vsync to wait for anyway. SDL_RENDER_DRIVER, when set,
// asks for the renderer path with that driver.
// Whether GLORIVANT_DEBUG_WINDOW asks for the window's notes (which way it
// draws, fullscreen or not): set, and not empty or "0".
bool debug_window();

class Window : public Observer {
public:
    // Null, with a reason in `error`, when there is no display to open on.
    // `notice` gets a line for the user when the settings had to change.
    static std::unique_ptr<Window> open(const WindowSettings &settings, std::string &error, std::string &notice);
    ~Window() override;
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    void refresh(Machine &pc, uint64_t elapsed) override;
    void key_wait(Machine &pc) override { pump(pc); }
    void held(Machine &pc) override { pump(pc); }
    // The run is ending: the window goes from the screen at once, however
    // long the outputs then take to finish.
    void quitting(Machine &) override;

    // "renderer NAME" or "surface": how the picture reaches the monitor.
    std::string path() const;

    // What to do when the connection to the display is lost (the X server
    // went away, the window was killed): `finish` is called on the
    // program's thread, from inside the window system, and the process then
    // ends with the status it gives -- the run cannot go on, but its
    // outputs can be finished. One for the process.
    static void on_display_lost(int (*finish)(void *), void *context);

private:
    Window() = default;
    bool open_renderer(bool asked);
    void pump(Machine &pc);
    void draw(Machine *pc);
    void draw_surface(Machine *pc);
    void draw_texture(Machine *pc);
    void screenshot(Machine &pc);
    void show_title(const std::string &text);

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;  // the GPU path
    SDL_Texture *texture_ = nullptr;    // 640 x 480, streaming
    std::vector<uint32_t> picture_;     // what the texture holds, for the scan-out
    SDL_Surface *stage_ = nullptr;      // 32-bit picture, when the window's surface cannot take it
    SDL_Surface *surface_ = nullptr;    // the window's surface as last drawn
    int surface_w_ = 0, surface_h_ = 0;
    bool graphics_ = false;
    bool stale_ = true;             // the texture path: present again even without a change
    bool destroyed_said_ = false;   // the window destroyed from outside, the run asked to end
    std::FILE *messages_ = stdout;  // where F12 says the name it saved
    uint64_t title_until_ = 0;      // F12's message on the title until then (monotonic ns); 0: none
    std::unique_ptr<ScanOut> scan_ = std::make_unique<ScanOut>();
    std::unique_ptr<ChangedBands> bands_ = std::make_unique<ChangedBands>();  // the surface path: what the desktop has
};

}  // namespace host

#endif
