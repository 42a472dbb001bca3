// window.cpp -- SDL2: the picture at a whole scale, through a streaming
// texture or straight into the window's surface; events turned into
// keystrokes.

#include "window/window.h"

#define SDL_MAIN_HANDLED  // the program's main is its own (on Windows too)
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "output/png_image.h"
#include "platform/platform.h"
#include "window/keys.h"
#include "window/window_x11.h"

namespace host {

Rect fit_picture(int out_w, int out_h)
{
    int scale = std::min(out_w / SCREEN_WIDTH, out_h / SCREEN_HEIGHT);
    int w, h;
    if (scale >= 1) {
        w = SCREEN_WIDTH * scale;
        h = SCREEN_HEIGHT * scale;
    } else if (out_w * SCREEN_HEIGHT <= out_h * SCREEN_WIDTH) {
        w = out_w;
        h = out_w * SCREEN_HEIGHT / SCREEN_WIDTH;
    } else {
        h = out_h;
        w = out_h * SCREEN_WIDTH / SCREEN_HEIGHT;
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

int default_scale(int desk_w, int desk_h)
{
    return std::max(1, std::min(desk_w / SCREEN_WIDTH, desk_h / SCREEN_HEIGHT));
}

namespace {

// A GL that draws on the CPU: as slow as SDL's software renderer, and
// costlier than the window's surface.
bool gl_on_cpu()
{
    using GetString = const unsigned char *(*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char *name = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
    if (name == nullptr)
        return true;
    std::string renderer(reinterpret_cast<const char *>(name));
    for (const char *cpu : {"llvmpipe", "softpipe", "swrast", "Software", "SWR"})
        if (renderer.find(cpu) != std::string::npos)
            return true;
    return false;
}

// Whether SDL has a renderer by the name `name` (as SDL compares it).
bool renderer_known(const char *name)
{
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0)
            return true;
    }
    return false;
}

std::string renderer_names()
{
    std::string names;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0)
            names += (names.empty() ? "" : ", ") + std::string(info.name);
    }
    return names.empty() ? "none" : names;
}

}  // namespace

bool debug_window()
{
    const char *asked = std::getenv("GLORIVANT_DEBUG_WINDOW");
    return asked != nullptr && *asked != '\0' && std::strcmp(asked, "0") != 0;
}

void Window::on_display_lost(int (*finish)(void *), void *context)
{
    x11_on_connection_lost(finish, context);
}

std::unique_ptr<Window> Window::open(const WindowSettings &settings, std::string &error, std::string &notice)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the signals are ours: they end the run cleanly
    // The window's surface is drawn by us; SDL must not put a GL renderer
    // behind it (under a software GL that costs a core).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Windows: the display's own pixels on every monitor (as the manifest
    // asks), so that the whole scale is chosen in real pixels.
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    bool asked = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    std::string driver_hint;
    if (!asked) {
        std::string missing = platform::desktop_missing(driver_hint);
        if (!missing.empty()) {
            error = "no display available (" + missing + ")";
            return nullptr;
        }
        if (!driver_hint.empty())
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver_hint.c_str());
    }
    SDL_SetMainReady();
    // SDL's error is the last one set, not the last call's: cleared before
    // each call whose failure is reported, the message names only its cause.
    SDL_ClearError();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // Xlib says only "not available" when it had no descriptor left.
        std::string limit = platform::descriptors_short(8);
        error = std::string("no display available (") + SDL_GetError() +
                (limit.empty() ? "" : "; too many files open for this process: " + limit) + ")";
        return nullptr;
    }
    // With no desktop to talk to SDL falls back to drawing off screen. Only
    // someone who asked for that by name gets it.
    std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !asked) {
        SDL_Quit();
        error = "no display available";
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window);
    w->messages_ = settings.messages;
    // Where the screen's size is not known, --scale is taken as asked.
    SDL_Rect desk{};
    bool known = SDL_GetDisplayUsableBounds(0, &desk) == 0;
    int fits = known ? default_scale(desk.w, desk.h - 64) : 1;
    int scale = settings.scale;
    if (scale == 0) {
        scale = fits;
    } else if (known && scale > fits) {
        notice = "--scale " + std::to_string(scale) + " does not fit the screen (" + std::to_string(desk.w) + "x" +
                 std::to_string(desk.h) + " usable); starting at --scale " + std::to_string(fits);
        scale = fits;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Named once its way to the monitor is settled: SDL may make the X
    // window anew for a GL renderer, and a script looking for "glorivant"
    // must not find the one that goes.
    SDL_ClearError();
    w->window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                                  SCREEN_HEIGHT * scale, flags);
    if (w->window_ == nullptr) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Below 640 x 480 the picture would no longer be sharp.
    SDL_SetWindowMinimumSize(w->window_, SCREEN_WIDTH, SCREEN_HEIGHT);
    bool asked_renderer = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    if (asked_renderer && !renderer_known(SDL_getenv("SDL_RENDER_DRIVER"))) {
        // SDL would take any renderer instead, and the window's way changes
        // unsaid: the name is reported and the usual way taken.
        notice = std::string("SDL_RENDER_DRIVER=") + SDL_getenv("SDL_RENDER_DRIVER") +
                 " names no renderer here (SDL has " + renderer_names() + "); not using it";
        asked_renderer = false;
    }
    bool renderer = (asked_renderer || platform::may_have_gpu()) && w->open_renderer(asked_renderer);
    SDL_ClearError();
    if (!renderer && SDL_GetWindowSurface(w->window_) == nullptr) {
        // No surface of the window's own (SDL's Wayland driver has none):
        // then whatever renderer SDL has, on the CPU if need be.
        std::string why = SDL_GetError();
        SDL_ClearError();
        if (!w->open_renderer(true)) {
            std::string then = SDL_GetError();
            error = "cannot draw into the window (" + (why.empty() ? std::string("it has no surface") : why) +
                    (then.empty() ? std::string("") : "; no renderer either: " + then) + ")";
            return nullptr;
        }
    }
    watch_x11(w->window_);
    SDL_SetWindowTitle(w->window_, "glorivant");
    SDL_StartTextInput();
    w->draw(nullptr);  // black until the first refresh
    return w;
}

// The GPU path, where there is a GPU (or where SDL_RENDER_DRIVER asks for
// a renderer by name). False: the surface path.
bool Window::open_renderer(bool asked)
{
    renderer_ = SDL_CreateRenderer(window_, -1, asked ? 0 : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr)
        return false;
    SDL_RendererInfo info;
    bool on_gpu = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
                  !(std::string(info.name).rfind("opengl", 0) == 0 && gl_on_cpu());
    if (on_gpu || asked)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                     SCREEN_HEIGHT);
    if (texture_ == nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    picture_.assign(SCREEN_BYTES, 0xFF000000u);
    SDL_UpdateTexture(texture_, nullptr, picture_.data(), SCREEN_WIDTH * 4);
    scan_->set_layout({16, 8, 0, 0xFF000000u});
    return true;
}

std::string Window::path() const
{
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0)
        return std::string("renderer ") + info.name;
    return "surface";
}

Window::~Window()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (stage_)
        SDL_FreeSurface(stage_);
    if (window_)
        SDL_DestroyWindow(window_);
    settle_x11();
    SDL_Quit();
}

void Window::refresh(Machine &pc, uint64_t)
{
    draw(&pc);
    pump(pc);
}

void Window::quitting(Machine &)
{
    if (!x11_window_destroyed())
        SDL_HideWindow(window_);
}

void Window::draw(Machine *pc)
{
    if (x11_window_destroyed())
        return;  // nothing to draw into
    if (renderer_)
        draw_texture(pc);
    else
        draw_surface(pc);
}

// The changed rectangle into the texture, then the whole picture to the
// monitor at its next vertical blank. A monitor at 60 Hz shows each picture
// for one of its refreshes but repeats one about every 16.7 s (it runs
// 0.06 Hz faster than the VGA); one at 144 Hz shows each for two or three.
// While the machine catches up with the host the presents are left out:
// each would wait for a vertical blank of its own.
void Window::draw_texture(Machine *pc)
{
    bool graphics = pc != nullptr && pc->mode() == VideoMode::Vbe101;
    bool redraw = stale_ || graphics != graphics_;
    graphics_ = graphics;
    stale_ = false;
    if (graphics) {
        Rect changed = scan_->scan(pc->vram(), pc->dac(), {picture_.data(), SCREEN_WIDTH, 1}, pc->take_touched_banks());
        if (changed.w != 0) {
            SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
            SDL_UpdateTexture(texture_, &rect, picture_.data() + changed.y * SCREEN_WIDTH + changed.x,
                              SCREEN_WIDTH * 4);
            redraw = true;
        }
    }
    if (!redraw)
        return;
    if (pc != nullptr && pc->lag_dots() > DOTS_PER_REFRESH) {
        stale_ = true;
        return;
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    Rect view = fit_picture(out_w, out_h);
    SDL_Rect dst{view.x, view.y, view.w, view.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The first draw, before the clock starts, copies the black texture
    // too: a GL on the CPU compiles the copy's shaders the first time, a
    // tenth of a second that would otherwise hold frame 1.
    if (graphics || pc == nullptr)
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

// The picture goes straight into the window's own surface at a whole scale,
// only where it changed, and only the bands of rows that changed are sent
// to the desktop (ChangedBands): the way to keep a 60 Hz display nearly
// free without a GPU. A surface that is
// not 32-bit, or a window too small for the picture, gets it through a
// 32-bit stage that SDL converts and shrinks.
void Window::draw_surface(Machine *pc)
{
    SDL_Surface *surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr)
        return;
    Rect view = fit_picture(surface->w, surface->h);
    int scale = std::max(1, view.w / SCREEN_WIDTH);
    bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rloss == 0 && view.w >= SCREEN_WIDTH;
    bool graphics = pc != nullptr && pc->mode() == VideoMode::Vbe101;
    if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_ || graphics != graphics_) {
        surface_ = surface;
        surface_w_ = surface->w;
        surface_h_ = surface->h;
        graphics_ = graphics;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
        if (stage_ && (direct || stage_->w != SCREEN_WIDTH * scale)) {
            SDL_FreeSurface(stage_);
            stage_ = nullptr;
        }
        if (!direct && !stage_)
            stage_ = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
        if (!direct && !stage_)
            return;  // no memory for the stage: black until the next try
        SDL_PixelFormat *format = direct ? surface->format : stage_->format;
        scan_->set_layout({format->Rshift, format->Gshift, format->Bshift, format->Amask});
    }
    if (!graphics)
        return;

    SDL_Surface *into = direct ? surface : stage_;
    if (into == nullptr) {
        surface_ = nullptr;  // try the stage again next time
        return;
    }
    if (SDL_MUSTLOCK(into) && SDL_LockSurface(into) != 0)
        return;
    uint32_t *origin = static_cast<uint32_t *>(into->pixels);
    int pitch = into->pitch / 4;
    if (direct)
        origin += view.y * pitch + view.x;
    Rect changed = scan_->scan(pc->vram(), pc->dac(), {origin, pitch, scale}, pc->take_touched_banks());
    if (SDL_MUSTLOCK(into))
        SDL_UnlockSurface(into);
    if (changed.w == 0)
        return;
    // A whole screen converted is a new DAC or target as well: sent whole.
    Rect bands[MAX_BANDS];
    int count = 1;
    if (changed.w == SCREEN_WIDTH && changed.h == SCREEN_HEIGHT) {
        bands_->take(pc->vram());
        bands[0] = changed;
    } else {
        count = bands_->split(pc->vram(), changed, bands);
    }
    if (direct) {
        SDL_Rect rects[MAX_BANDS];
        for (int i = 0; i < count; i++)
            rects[i] = {view.x + bands[i].x * scale, view.y + bands[i].y * scale, bands[i].w * scale,
                        bands[i].h * scale};
        if (count > 0)
            SDL_UpdateWindowSurfaceRects(window_, rects, count);
    } else {
        SDL_Rect dst{view.x, view.y, view.w, view.h};
        SDL_BlitScaled(stage_, nullptr, surface, &dst);
        SDL_UpdateWindowSurface(window_);
    }
}

void Window::pump(Machine &pc)
{
    if (x11_window_destroyed() && !destroyed_said_) {
        std::fprintf(platform::message_stream(),
                     "glorivant: the window was destroyed by another program; finishing the outputs\n");
        destroyed_said_ = true;
        pc.request_quit();
    }
    if (title_until_ != 0 && platform::monotonic_ns() >= title_until_) {
        SDL_SetWindowTitle(window_, "glorivant");
        title_until_ = 0;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            pc.request_quit();
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode key = event.key.keysym.sym;
            uint16_t mod = event.key.keysym.mod;
            bool window_key = key == SDLK_F11 || key == SDLK_F12 || (key == SDLK_RETURN && (mod & KMOD_ALT));
            if (window_key && event.key.repeat) {
                // held down: one toggle, one screenshot
            } else if (key == SDLK_F11 || (key == SDLK_RETURN && (mod & KMOD_ALT))) {
                bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                if (debug_window())
                    std::fprintf(platform::message_stream(), "glorivant: %s\n",
                                 SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP ? "fullscreen"
                                                                                             : "windowed");
            } else if (key == SDLK_F12) {
                screenshot(pc);
            } else if (auto pc_key = pc_key_for_keycode(key, mod)) {
                if (pc_key->character == 27)
                    pc.request_quit();  // ESC: the user's quit, seen at once however far behind the run is
                else
                    pc.type_key(pc_key->character, pc_key->scan);
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (auto pc_key = pc_key_for_text(event.text.text))
                pc.type_key(pc_key->character, pc_key->scan);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                surface_ = nullptr;  // everything again
                stale_ = true;
                scan_->invalidate();
                draw(&pc);
            }
            break;
        default:
            break;
        }
    }
}

// F12: the screen as an indexed PNG, in the next free glorivant-NNNN.png of
// the user's Pictures folder (platform::pictures_folder); where that cannot
// be written, of the current folder; a name taken meanwhile is never
// overwritten. Where it went, or why it could not go anywhere, is said on
// the window's title for a few seconds (a program started from the desktop
// has no terminal) and on standard output; the picture itself is not
// touched. Called by pump.
void Window::screenshot(Machine &pc)
{
    if (pc.mode() != VideoMode::Vbe101)
        return;
    std::string pictures = platform::pictures_folder(), name, error, second;
    if (pictures.empty())
        error = "no Pictures folder is named";
    if (pictures.empty() || !save_numbered_png(pictures, pc.vram(), pc.dac(), name, error)) {
        if (!save_numbered_png(".", pc.vram(), pc.dac(), name, second)) {
            std::string line = "screenshot not saved: " + error + "; " + second;
            std::fprintf(platform::message_stream(), "glorivant: %s\n", line.c_str());
            show_title(line);
            return;
        }
        name += " (" + error + ")";
    }
    show_title("screenshot saved as " + name);
    // The name goes to standard output, unless an output streams there; a
    // closed one is said on standard error, and the run goes on.
    if (std::fprintf(messages_, "glorivant: screenshot saved as %s\n", name.c_str()) < 0 ||
        std::fflush(messages_) != 0) {
        std::clearerr(messages_);
        std::fprintf(platform::message_stream(),
                     "glorivant: screenshot saved as %s (cannot write to standard output: %s)\n", name.c_str(),
                     std::strerror(errno));
    }
}

// The window's title says `text` for TITLE_NS, then "glorivant" again
// (pump puts it back).
constexpr uint64_t TITLE_NS = 4'000'000'000;

void Window::show_title(const std::string &text)
{
    SDL_SetWindowTitle(window_, ("glorivant: " + text).c_str());
    title_until_ = platform::monotonic_ns() + TITLE_NS;
}

}  // namespace host
