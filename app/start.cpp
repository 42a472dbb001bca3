// start.cpp -- the host's process entry: reads the options, builds the
// emulated PC and what watches it, runs the demo, then writes the outputs.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/signals.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "output/gif_recorder.h"
#include "output/png_image.h"
#include "window/window.h"

namespace {

// One line on standard error, after the program's name.
void say(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("glorivant: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

const std::string VERSION_LINE = std::string(host::VERSION) + "\n";

}  // namespace

int main(int argc, char **argv)
{
    using namespace host;
    Options options;
    std::string error;
    Command command = parse_options(argc, argv, options, error);
    switch (command) {
    case Command::Help:
    case Command::Version:
        std::fputs(command == Command::Help ? USAGE : VERSION_LINE.c_str(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            say("cannot write to standard output: %s", std::strerror(errno));
            return 2;
        }
        return 0;
    case Command::Error:
        say("%s", error.c_str());
        return 2;
    case Command::Run:
        break;
    }
    for (const std::string *path : {&options.screenshot, &options.record}) {
        if (!path->empty() && !check_writable(*path, error)) {
            say("%s", error.c_str());
            return 2;
        }
    }

    std::unique_ptr<Window> window;
    if (!options.headless) {
        std::string notice;
        window = Window::open({options.scale, options.fullscreen}, error, notice);
        if (!window) {
            say("%s; try --headless --frames N", error.c_str());
            return 2;
        }
        if (!notice.empty())
            say("%s", notice.c_str());
        if (std::getenv("GLORIVANT_DEBUG_WINDOW"))
            say("window drawn through the %s", window->path().c_str());
    }
    GifRecorder recorder;
    if (!options.record.empty() && !recorder.open(options.record, error)) {
        say("%s", error.c_str());
        return 2;
    }

    Machine pc({options.memory_kib, !options.headless});
    FrameLimit limit(options.frames);
    LastScreen last;
    QuitOnSignal signals;
    if (options.frames)
        pc.attach(&limit);
    pc.attach(&last);
    if (!options.record.empty())
        pc.attach(&recorder);
    if (window)
        pc.attach(window.get());
    pc.attach(&signals);
    install(&pc);
    int status = run_demo();
    install(nullptr);
    if (window) {
        pc.detach(window.get());
        window.reset();  // the display went back to text: the window goes with it
    }

    if (!recorder.close(error)) {
        say("%s", error.c_str());
        return 2;
    }
    if (!options.screenshot.empty() && last.taken() &&
        !write_png(options.screenshot, last.pixels(), last.dac(), error)) {
        say("%s", error.c_str());
        return 2;
    }
    return signals.exit_status(status);
}
