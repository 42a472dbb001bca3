// posix_desktop.cpp -- platform.h's desktop on POSIX: whether there is one
// to open a window on, a GPU worth probing, where messages and pictures go.

#include "platform/platform.h"

#include <cstdlib>

namespace platform {

std::string desktop_missing(std::string &driver)
{
    bool x = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    driver = x && !wayland ? "x11" : "";
    return x || wayland ? "" : "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

bool may_have_gpu()
{
#ifdef __linux__
    for (int node = 128; node < 192; node++)
        if (file_kind("/dev/dri/renderD" + std::to_string(node)) != FileKind::missing)
            return true;
    return false;
#else
    return true;
#endif
}

// A program started from a desktop here has its messages in the session's
// log; there is no box to show them in.
bool show_message(const std::string &)
{
    return false;
}

}  // namespace platform
