// window_x11.h -- what the window needs of Xlib where SDL's window is an X11
// one: the connection's loss and a destroyed window turned into the end of
// a run, not the end of the process. Built without Xlib, these do nothing.

#ifndef WINDOW_WINDOW_X11_H
#define WINDOW_WINDOW_X11_H

struct SDL_Window;

namespace host {

// Called by Window::on_display_lost: what finishes the outputs when the X
// connection breaks (Xlib ends the process then); its status is the exit
// status.
void x11_on_connection_lost(int (*finish)(void *), void *context);
// Called by Window::open: Xlib's handlers, for this window.
void watch_x11(SDL_Window *window);
// Called by ~Window, after the window is gone.
void settle_x11();
// Whether another client destroyed our window (xdotool windowclose).
bool x11_window_destroyed();

}  // namespace host

#endif
