// start.cpp -- the host's process entry: reads the options, builds the
// emulated PC and what watches it, runs the demo, then writes the outputs.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/options.h"
#include "app/signals.h"
#include "field/field_fast.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "output/formats.h"
#include "output/gif_recorder.h"
#include "output/output_file.h"
#include "output/png_image.h"
#include "output/video_module.h"
#include "pcvideo/pcvideo_entry.h"
#include "platform/platform.h"
#include "window/window.h"

namespace {

using host::say;

// Two outputs on one file (however spelled) are refused; false with
// `error` then.
bool check_outputs(const host::Options &options, std::string &error)
{
    if (options.screenshot.empty() || options.record.empty())
        return true;
    if (host::canonical_output(options.screenshot) != host::canonical_output(options.record))
        return true;
    error = "--screenshot and --record name the same file (" + options.record + "); give each its own";
    return false;
}

// Finishes the recording (if any) and the screenshot of `pixels` (none: the
// display never showed a picture, and a file there stays as it was); each
// one whatever the other does, a failure said in its line. False when one
// failed. Called at the end of the run, and when the display is lost.
bool finish_outputs(host::Recording *recording, host::OutputFile &screenshot, const uint8_t *pixels,
                    const host::Dac &dac)
{
    bool written = true;
    std::string error;
    if (recording && !recording->close(error)) {
        say("%s", error.c_str());
        written = false;
    }
    if (screenshot.is_open()) {
        if (pixels == nullptr)
            screenshot.discard();
        else if (!write_png(screenshot, pixels, dac, error) || !screenshot.commit(error)) {
            say("%s", error.c_str());
            written = false;
        }
    }
    return written;
}

// Something there that is not a regular file: a pipe, a FIFO, a device.
bool is_stream(const std::string &path)
{
    return platform::file_kind(path) == platform::FileKind::stream;
}

constexpr int STANDARD_OUTPUT = 1;  // the descriptor

// The names of standard output itself.
bool names_stdout(const std::string &path)
{
    return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

const std::string VERSION_LINE = std::string(host::VERSION) + "\n";

int run(const std::vector<std::string> &words, const bool closed[3]);

struct RunArguments {
    std::vector<std::string> words;
    const bool *closed;
};

// Out of memory anywhere in the run: one line, and the outputs' own
// destructors remove their temporary files on the way out.
int run_guarded(void *given)
{
    auto *a = static_cast<RunArguments *>(given);
    try {
        return run(a->words, a->closed);
    } catch (const std::bad_alloc &) {
        std::fputs("glorivant: out of memory\n", platform::message_stream());  // say() would need memory itself
        return 2;
    }
}

// The run and what the libraries do in it (the video encoders' own code,
// the threads they start) need a deep stack, however small `ulimit -s` is.
constexpr std::size_t RUN_STACK = 8 << 20;

}  // namespace

// The ASan build's leak check, wherever it runs: the desktop libraries SDL
// loads keep allocations of their own to the end (libdbus's connection
// from SDL_Init, Xlib's and SDL's caches), which are not leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}
#endif

int main(int argc, char **argv)
{
    bool closed[3];
    if (!platform::open_standard_streams(closed))
        return 2;  // nothing can be said
    host::keep_messages(closed[2]);
    RunArguments arguments{platform::arguments(argc, argv), closed};
    int status = platform::run_with_stack(RUN_STACK, run_guarded, &arguments);
    if (!host::kept_messages().empty())
        platform::show_message(host::kept_messages());
    return status;
}

namespace {

int run(const std::vector<std::string> &words, const bool closed[3])
{
    using namespace host;
    // First of all: a signal that comes while the outputs are opened ends
    // the run as soon as it starts, and SIGPIPE never ends the process.
    QuitOnSignal signals;
    Options options;
    std::string error;
    Command command = parse_options(words, options, error);
    switch (command) {
    case Command::Help:
    case Command::Version: {
        std::string text = command == Command::Help ? usage(platform::help_ending()) : VERSION_LINE;
        if (!write_text(stdout, text, closed[STANDARD_OUTPUT], error)) {
            say("%s", error.c_str());
            return 2;
        }
        return 0;
    }
    case Command::Error:
        say("%s", error.c_str());
        return 2;
    case Command::Run:
        break;
    }
    // Every output is opened before the demo starts, so that one that cannot
    // be written is said at once, not after the run.
    if (!check_outputs(options, error)) {
        say("%s", error.c_str());
        return 2;
    }
    // Standard output closed at the start is /dev/null by now: an output
    // sent there would vanish without a word.
    for (const std::string *name : {&options.screenshot, &options.record})
        if (closed[STANDARD_OUTPUT] && names_stdout(*name)) {
            say("cannot write %s: standard output is closed", name->c_str());
            return 2;
        }
    // A screenshot is a PNG: another name's ending is refused, as --record
    // refuses one it does not know.
    platform::FileKind kind = platform::file_kind(options.screenshot);
    bool makes_file = kind == platform::FileKind::missing || kind == platform::FileKind::regular;
    if (!check_screenshot_name(options.screenshot, makes_file, error)) {
        say("%s", error.c_str());
        return 2;
    }
    OutputFile screenshot;
    if (!options.screenshot.empty() && !screenshot.open(options.screenshot, error)) {
        say("%s", error.c_str());
        return 2;
    }

    // The recording's format by its name; a pipe or a device without a
    // known ending gets a GIF, the one format that streams as it goes.
    std::unique_ptr<Recording> recording;
    if (!options.record.empty()) {
        const RecordingFormat *format = recording_format(options.record);
        if ((format && !format->video) || (!format && is_stream(options.record)))
            recording = std::make_unique<GifRecorder>();
        else if (format) {
            if (!(recording = load_video_recorder(options.video_quality, error))) {
                say("cannot record %s: %s", options.record.c_str(), error.c_str());
                return 2;
            }
        } else {
            say("cannot record %s: the name must end in %s", options.record.c_str(), recording_endings().c_str());
            return 2;
        }
        if (!recording->open(options.record, error)) {
            say("%s", error.c_str());
            return 2;
        }
        if (options.loop)
            recording->set_span(LOOP_FIRST_FRAME, LOOP_LAST_FRAME);
    }

    std::unique_ptr<Window> window;
    if (!options.headless) {
        std::string notice;
        // F12's messages keep out of an output streamed to standard output.
        bool stdout_taken =
            screenshot.writes_to(STANDARD_OUTPUT) || (recording && recording->file().writes_to(STANDARD_OUTPUT));
        window = Window::open({options.scale, options.fullscreen, stdout_taken ? platform::message_stream() : stdout},
                              error, notice);
        if (!window) {
            say("%s; try --headless --frames N", error.c_str());
            return 2;
        }
        if (!notice.empty())
            say("%s", notice.c_str());
        if (debug_window())
            say("window drawn through the %s", window->path().c_str());
    }

    set_field_renderer(options.renderer);

    Machine pc({options.memory_kib, !options.headless});
    FrameLimit limit(options.frames);
    LastScreen last;
    if (options.frames)
        pc.attach(&limit);
    pc.attach(&last);
    if (recording)
        pc.attach(recording.get());
    if (window)
        pc.attach(window.get());
    pc.attach(&signals);
    // A lost display ends the run as closing the window does: the recording
    // finished, the screenshot of what the display showed last.
    struct Finish {
        Machine *pc;
        Recording *recording;
        OutputFile *screenshot;
        LastScreen *last;
    } finish{&pc, recording.get(), &screenshot, &last};
    Window::on_display_lost(
        [](void *context) {
            auto *f = static_cast<Finish *>(context);
            say("the connection to the display was lost; finishing the outputs");
            bool graphics = f->pc->mode() == VideoMode::Vbe101;
            const uint8_t *pixels = f->last->taken() ? f->last->pixels() : graphics ? f->pc->vram() : nullptr;
            const Dac &dac = f->last->taken() ? f->last->dac() : f->pc->dac();
            return finish_outputs(f->recording, *f->screenshot, pixels, dac) ? 0 : 2;
        },
        &finish);
    int status = run_program(pc, pcvideo_main);
    if (window) {
        pc.detach(window.get());
        window.reset();  // the display went back to text: the window goes with it
    }

    if (!finish_outputs(recording.get(), screenshot, last.taken() ? last.pixels() : nullptr, last.dac()))
        return 2;
    return signals.exit_status(status);
}

}  // namespace
