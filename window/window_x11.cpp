// window_x11.cpp -- Xlib's error handlers for SDL's X11 window.

#include "window/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef GLORIVANT_X11
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace host {

namespace {

int (*display_lost_finish)(void *) = nullptr;
void *display_lost_context = nullptr;

// Set when a request on our window failed: another client destroyed it.
bool x_window_destroyed = false;

#ifdef GLORIVANT_X11
// Xlib calls this when the connection breaks, and ends the process if it
// returns: the outputs are finished here, and the process ends itself.
int x_connection_lost(::Display *)
{
    int status = display_lost_finish ? display_lost_finish(display_lost_context) : 1;
    std::fflush(nullptr);
    std::_Exit(status);
}

// Xlib's default handler of a failed request ends the process with status
// 1. Our window is all we ask the X server for, so a request failing on it
// means another client destroyed it (xdotool windowclose): Window::pump()
// then ends the run as closing the window does. Any other failure is said
// once, and the run goes on.
::Display *x_display = nullptr;
::Window x_window = 0;
bool x_error_said = false;

int x_request_failed(::Display *display, XErrorEvent *event)
{
    if (event->resourceid == x_window) {
        x_window_destroyed = true;
    } else if (!x_error_said) {
        char text[128];
        XGetErrorText(display, event->error_code, text, sizeof text);
        std::fprintf(platform::message_stream(), "glorivant: the X server refused a request (%s); going on\n", text);
        x_error_said = true;
    }
    return 0;
}
#endif

}  // namespace

void x11_on_connection_lost(int (*finish)(void *), void *context)
{
    display_lost_finish = finish;
    display_lost_context = context;
}

bool x11_window_destroyed()
{
    return x_window_destroyed;
}

#ifdef GLORIVANT_X11
// Where SDL's window is an X11 one: the handlers above, for this window.
void watch_x11(SDL_Window *window)
{
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorHandler(x_connection_lost);
        XSetErrorHandler(x_request_failed);
        x_display = wm.info.x11.display;
        x_window = wm.info.x11.window;
        x_window_destroyed = false;
    }
}

// After the window is gone: the answers to what went to a destroyed window
// come to our handler (SDL_Quit puts Xlib's own back, which would end the
// process).
void settle_x11()
{
    if (x_display)
        XSync(x_display, False);
    x_display = nullptr;
    x_window = 0;
    x_window_destroyed = false;
}
#else
// Built without Xlib: a lost X connection ends the process as Xlib does.
void watch_x11(SDL_Window *) {}
void settle_x11() {}
#endif

}  // namespace host
