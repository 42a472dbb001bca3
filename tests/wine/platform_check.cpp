// platform_check.cpp -- platform_win32.cpp's own cases, run under Wine by
// outputs.sh (platform_check.exe, built beside the programs and not
// packaged): which names are devices, a no-replace rename that finds the
// name taken meanwhile, the temporary names' letters, a kept file's name.
// Run in an empty folder; says each failure and returns 1 after any.

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

int failures = 0;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        std::printf("FAIL: %s\n", what.c_str());
        failures++;
    }
}

std::string read_all(const char *name)
{
    std::string text;
    if (FILE *f = std::fopen(name, "rb")) {
        char buffer[64];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

void write_all(const char *name, const char *text)
{
    FILE *f = std::fopen(name, "wb");
    std::fputs(text, f);
    std::fclose(f);
}

bool alnum(const std::string &text)
{
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

}  // namespace

int main()
{
    // Devices, as Windows reads a name: before any extension, trailing
    // spaces aside, in any case; and \\.\ paths.
    struct Name {
        const char *name;
        bool device;
    } names[] = {
        {"NUL", true},       {"nul.png", true},   {"Nul .gif", true},       {"sub\\NUL", true}, {"CON", true},
        {"prn.txt", true},   {"AUX", true},       {"COM1.gif", true},       {"com9", true},     {"LPT1.png", true},
        {"lpt9.x.y", true},  {"CONOUT$", true},   {"\\\\.\\pipe\\x", true}, {"//./x", true},    {"NULL.png", false},
        {"nul1", false},     {"COM0.png", false}, {"COM10", false},         {"LPT", false},     {"xNUL", false},
        {"CONX.png", false}, {"a.nul", false},
    };
    for (const Name &each : names)
        check((platform::file_kind(each.name) == platform::FileKind::stream) == each.device,
              std::string(each.name) + (each.device ? " is not taken for a device" : " is taken for a device"));

    // A no-replace rename (F12's free name) that finds the name taken by
    // the time the file is whole: refused with EEXIST, the other file kept;
    // a replacing one then takes the name.
    platform::OutputPlace place;
    check(place.find("race.png"), "race.png: no place");
    std::string temp = ".race.png.glorivant-XXXXXX.tmp";
    int fd = place.create_temp(temp);
    check(fd >= 0, "no temporary file for race.png");
    if (fd >= 0) {
        check(temp.size() == std::strlen(".race.png.glorivant-XXXXXX.tmp") && alnum(temp.substr(20, 6)) &&
                  temp.substr(20, 6) != "XXXXXX",
              "the temporary name " + temp + " has no letters in place of XXXXXX");
        check(platform::write_some(fd, "ours", 4) == 4, "the temporary file cannot be written");
        write_all("race.png", "theirs");
        errno = 0;
        check(!place.place(temp, fd, false) && errno == EEXIST, "a no-replace rename onto a taken name went on");
        check(read_all("race.png") == "theirs", "the file that took the name meanwhile was replaced");
        check(place.place(temp, fd, true), "a replacing rename failed");
        platform::close_file(fd);
        check(read_all("race.png") == "ours", "the replacing rename did not put the file in place");
    }
    // The letters differ from one temporary name to the next.
    std::string first = ".t.glorivant-XXXXXX.tmp", second = first;
    int a = place.create_temp(first), b = place.create_temp(second);
    check(a >= 0 && b >= 0 && first != second, "two temporary names alike: " + first + ", " + second);
    platform::close_file(a);
    platform::close_file(b);
    place.remove(first);
    place.remove(second);

    // Kept where it cannot be put in place: "race (unsaved XXXXXX).png",
    // which opens on a double-click as a .png.
    temp = ".race.png.glorivant-XXXXXX.tmp";
    fd = place.create_temp(temp);
    platform::close_file(fd);
    std::string kept;
    check(place.keep(temp, kept), "the finished file could not be kept");
    std::size_t open = kept.find("race (unsaved ");
    check(open != std::string::npos && kept.size() == open + std::strlen("race (unsaved XXXXXX).png") &&
              alnum(kept.substr(open + 14, 6)) && kept.compare(kept.size() - 5, 5, ").png") == 0,
          "kept as " + kept);
    check(platform::file_kind(kept) == platform::FileKind::regular, kept + " is not there");
    return failures ? 1 : 0;
}
