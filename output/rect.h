// rect.h -- a rectangle of the screen, or of a window, in pixels.

#ifndef OUTPUT_RECT_H
#define OUTPUT_RECT_H

namespace host {

// x, y the top-left pixel; w == 0: empty.
struct Rect {
    int x, y, w, h;
};

}  // namespace host

#endif
