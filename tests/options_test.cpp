// The command line's rules: each option at its bounds, each refusal with
// its own reason, and the `=` forms.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "glorivant_about.h"

using namespace host;

namespace {

// Feeds hand-written argument lists to parse_options and compares the command, the filled options
// and the exact error text. The parsing tests go through one helper, which starts each list with a
// fresh Options, so nothing carries over from one row to the next. The remaining tests call the
// help text, the screenshot name check and the text writer directly. Those writer checks use real
// streams, among them a device that refuses data, because a failed write has to come back as a
// message.
struct Parsed {
    Command command;
    Options options;
    std::string error;
};

// The list is taken by value because the program's name is put in front of it, as in argv; the
// tables below hold only what a user would type after it.
Parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "glorivant");
    Parsed p;
    p.command = parse_options(args, p.options, p.error);
    return p;
}

}  // namespace

// Rows pair the lowest and highest accepted values with the defaults expected in the fields that
// the row does not set.
TEST(Options, AcceptedAtEachBound)
{
    struct Case {
        std::vector<std::string> args;
        // 0 stands for no --frames given. It cannot be mistaken for a request, since --frames 0 is
        // refused. The top value is 4294967295, 2^32 - 1, although the field has 64 bits.
        uint64_t frames;
        uint32_t memory;
        // Unset, scale is 0, which --scale refuses, and quality is -1, because 0 is itself an
        // accepted CRF.
        int scale, quality;
    } cases[] = {
        {{"--frames", "1"}, 1, DEFAULT_MEMORY_KIB, 0, -1},
        {{"--frames", "4294967295"}, 4294967295u, DEFAULT_MEMORY_KIB, 0, -1},
        {{"--frames=7"}, 7, DEFAULT_MEMORY_KIB, 0, -1},
        // Leading zeros are as many as given: twenty digits that are 1.
        {{"--frames", "00000000000000000001"}, 1, DEFAULT_MEMORY_KIB, 0, -1},
        {{"--memory", "00000000000000000000000"}, 0, 0, 0, -1},
        {{"--memory", "0"}, 0, 0, 0, -1},
        {{"--memory=4194303"}, 0, 4194303, 0, -1},
        {{"--scale", "1"}, 0, DEFAULT_MEMORY_KIB, 1, -1},
        {{"--scale=16"}, 0, DEFAULT_MEMORY_KIB, 16, -1},
        {{"--record", "a.mp4", "--video-quality", "0"}, 0, DEFAULT_MEMORY_KIB, 0, 0},
        {{"--record", "a.mp4", "--video-quality", "51"}, 0, DEFAULT_MEMORY_KIB, 0, 51},
        {{"--record=a.webm", "--video-quality=63"}, 0, DEFAULT_MEMORY_KIB, 0, 63},
        {{"--headless", "--frames", "3", "--memory", "640"}, 3, 640, 0, -1},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        // The label holds just the first two arguments, so both "--record a.mp4" rows read alike;
        // the expected quality, 0 or 51, tells them apart.
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        // A refused row ends the test here, with the parser's reason, before its options are
        // compared.
        ASSERT_EQ(p.command, Command::Run) << what << ": " << p.error;
        EXPECT_EQ(p.options.frames, c.frames) << what;
        EXPECT_EQ(p.options.memory_kib, c.memory) << what;
        EXPECT_EQ(p.options.scale, c.scale) << what;
        EXPECT_EQ(p.options.video_quality, c.quality) << what;
    }
    // The values of the = forms and the names of the outputs are whole.
    Parsed p = parse({"--record=a=b.gif", "--screenshot=c.png", "--renderer=table"});
    ASSERT_EQ(p.command, Command::Run) << p.error;
    // Only the first = separates option from value: "--record=a=b.gif" gives "a=b.gif".
    EXPECT_EQ(p.options.record, "a=b.gif");
    EXPECT_EQ(p.options.screenshot, "c.png");
    EXPECT_EQ(p.options.renderer, FIELD_TABLE);
}

TEST(Options, EachRefusalSaysItsOwnReason)
{
    struct Case {
        std::vector<std::string> args;
        // The whole message, compared exactly: a change of wording in the parser needs the same
        // change here.
        std::string error;
    } cases[] = {
        {{"--frames", "0"}, "--frames needs a whole number of frames from 1, not '0'"},
        {{"--frames", "4294967296"}, "--frames needs a whole number of frames from 1, not '4294967296'"},
        // 2^64 + 1: twenty digits, which would wrap round to 1.
        {{"--frames", "18446744073709551617"},
         "--frames needs a whole number of frames from 1, not '18446744073709551617'"},
        {{"--frames", "-1"}, "--frames needs a whole number of frames from 1, not '-1'"},
        {{"--frames", "00000000000000000000"},
         "--frames needs a whole number of frames from 1, not '00000000000000000000'"},
        {{"--frames", "0018446744073709551617"},
         "--frames needs a whole number of frames from 1, not '0018446744073709551617'"},
        {{"--frames", "1e3"}, "--frames needs a whole number of frames from 1, not '1e3'"},
        {{"--frames="}, "--frames needs a whole number of frames from 1, not ''"},
        {{"--frames"}, "--frames needs a value"},
        {{"--memory", "4194304"}, "--memory needs a size in KiB below 4194304, not '4194304'"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16, not '0'"},
        {{"--scale=17"}, "--scale needs a whole number from 1 to 16, not '17'"},
        {{"--record", "a.webm", "--video-quality", "64"}, "--video-quality needs a CRF from 0 to 63, not '64'"},
        {{"--record", "a.mp4", "--video-quality", "52"}, "--video-quality of an .mp4 is a CRF from 0 to 51, not '52'"},
        {{"--renderer", "fast"}, "--renderer is auto, reference, double, vector, avx2 or table, not 'fast'"},
        {{"--screenshot="}, "--screenshot needs a file name"},
        {{"--screenshot", "a.png", "--screenshot", "b.png"}, "--screenshot given twice"},
        {{"--record", "a.gif", "--record=a.gif"}, "--record given twice"},
        {{"--screenshot", "-"}, "--screenshot takes a file name, not '-' (standard output is /dev/stdout)"},
        {{"--record", "-"}, "--record takes a file name, not '-' (standard output is /dev/stdout)"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--colour"}, "unknown option '--colour' (see --help)"},
        {{"--loop"}, "--loop goes with --record FILE"},
        {{"--loop", "--record", "a.gif", "--frames", "5"},
         "--loop sets the frames itself (the run ends after frame 377); leave out --frames"},
        {{"--record", "a.gif", "--video-quality", "5"}, "--video-quality goes with --record FILE.webm or FILE.mp4"},
        {{"--headless"}, "--headless needs --frames N: without a keyboard the run would never end"},
        {{"--headless", "--frames", "3", "--scale", "2"},
         "--scale sets the window's size; there is none with --headless"},
        {{"--headless", "--frames", "3", "--fullscreen"},
         "--fullscreen sets the window's size; there is none with --headless"},
    };
    // Both checks are EXPECT, so one wrong message does not hide the rows after it.
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.command, Command::Error) << c.args[0];
        EXPECT_EQ(p.error, c.error) << c.args[0];
    }
    EXPECT_EQ(parse({"--frames", "0", "--help"}).command, Command::Error);  // an error is said before help
    EXPECT_EQ(parse({"--help", "--version"}).command, Command::Help);
    EXPECT_EQ(parse({"--version"}).command, Command::Version);
}

// The help text is written by hand: it names every renderer there is, and
// the loop's frames as they are; the system's ending closes its sentence.
TEST(Options, HelpNamesEveryRendererAndTheLoopsFrames)
{
    // The argument becomes the end of the help's last sentence, which the final check of this test
    // looks for.
    std::string usage = host::usage(".\n"), names = field_renderer_names();
    for (std::size_t at = 0; at < names.size();) {
        // find_first_of stops at a comma or a space, whichever comes first, not at the pair. In
        // "a, b or c" the pieces are "a", an empty one between comma and space, "b", "or" and "c";
        // the empty one and "or" are skipped below.
        std::size_t end = names.find_first_of(", ", at);
        std::string name = names.substr(at, end - at);
        if (name != "or" && !name.empty()) {
            EXPECT_NE(usage.find(name), std::string::npos) << name;
        }
        // After the last name end is npos, and npos + 1 would wrap to 0 and start the list again;
        // keeping npos ends the loop.
        at = end == std::string::npos ? end : end + 1;
    }
    EXPECT_NE(usage.find("frames " + std::to_string(LOOP_FIRST_FRAME) + " to"), std::string::npos);
    EXPECT_NE(usage.find(std::to_string(LOOP_LAST_FRAME) + "), a file"), std::string::npos);
    // 15 is the length of "or no display.\n", newline included.
    EXPECT_EQ(usage.substr(usage.size() - 15), "or no display.\n");
}

// The keys come from the one list the manual and the desktop files are made
// from; every line of the help fits 79 columns.
TEST(Options, HelpListsTheKeysAndFitsTheTerminal)
{
    std::string usage = host::usage(".\n");
    // The two spaces before and the one after make the key match as an entry of its own, not as
    // letters inside a word.
    for (const auto &key : GLORIVANT_KEYS)
        EXPECT_NE(usage.find("  " + std::string(key[0]) + " "), std::string::npos) << key[0];
    // Each key's action in the options' column, a long one filled below it.
    EXPECT_NE(usage.find("\n  ESC                 end the run\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("the Pictures\n                      folder"), std::string::npos) << usage;
    // The walk relies on the text ending in a newline, which the "." and newline passed to usage
    // provide. The width leaves out the newline itself and counts bytes.
    for (std::size_t at = 0; at < usage.size();) {
        std::size_t end = usage.find('\n', at);
        EXPECT_LE(end - at, 79u) << usage.substr(at, end - at);
        at = end + 1;
    }
    // rfind from position 0 can match only at the very start, so this asks whether the help begins
    // with these two lines.
    EXPECT_EQ(usage.rfind(std::string("usage: glorivant [options]\n") + GLORIVANT_SUMMARY_LINE, 0), 0u);
}

// The screenshot's name: .png in either case, or a name that makes no file.
TEST(Options, ScreenshotNames)
{
    struct Case {
        const char *name;
        // With names_file false the ending is not checked, so "fifo" passes while "shot" is
        // refused. An empty name passes too.
        bool names_file, accepted;
    } cases[] = {
        {"a.png", true, true},        {"A.PNG", true, true}, {"", true, true},
        {"x.jpg", true, false},       {"shot", true, false}, {"a.png.old", true, false},
        {"/dev/stdout", false, true}, {"fifo", false, true},
    };
    for (const Case &c : cases) {
        // Made anew for each row, so an accepted name must leave it empty.
        std::string error;
        EXPECT_EQ(check_screenshot_name(c.name, c.names_file, error), c.accepted) << c.name;
        EXPECT_EQ(error, c.accepted
                             ? ""
                             : "cannot write the screenshot " + std::string(c.name) + ": the name must end in .png")
            << c.name;
    }
}

// --help and --version reach their reader, or say "write error".
TEST(Options, TextWrittenOrWriteError)
{
    std::string error;
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(write_text(file, "glorivant 1.0\n", false, error)) << error;
    // A stream just written must be repositioned before it is read, and the text is at its start.
    std::rewind(file);
    char line[32] = {};
    EXPECT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "glorivant 1.0\n");
    std::fclose(file);

    // The true flag alone brings the refusal: stdout is a usable stream here, yet the call must
    // fail and say it is closed.
    EXPECT_FALSE(write_text(stdout, "unseen", true, error));
    EXPECT_EQ(error, "write error: standard output is closed");
    // /dev/full opens normally and fails writes with ENOSPC. Where it cannot be opened, this part
    // is skipped.
    if (std::FILE *full = std::fopen("/dev/full", "w")) {
        // A hundred bytes fit in the stream's buffer, so the device's refusal shows only once they
        // are flushed; write_text has to see that failure before it returns.
        EXPECT_FALSE(write_text(full, std::string(100, 'x'), false, error));
        EXPECT_EQ(error, "write error: No space left on device");
        std::fclose(full);
    }
}
