// options.cpp -- parses and checks the command line before the PC starts.

#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "glorivant_about.h"
#include "output/formats.h"

namespace host {

// Builds the --help text, writes such text out with its errors reported, and turns the command
// line into an Options and a Command. parse_options() works in two stages: a loop reads the words
// in order and checks each value by itself, then the combinations are checked once everything is
// known, so the order of options on the command line does not matter to those checks. Failures are
// not printed here: they come back as one line in `error`, for the caller to say.
const char VERSION[] = GLORIVANT_VERSION_LINE;

// The help: the summary, the options, the keys (glorivant_about.h), then how
// a run ends on this system (usage()).
const char USAGE_OPTIONS[] =
    "\n"
    "  --headless          run without a window, in virtual time (needs --frames)\n"
    "  --frames N          type ESC during frame N, so the run ends after N frames\n"
    "  --screenshot FILE   write the last graphics screen as an indexed PNG:\n"
    "                      FILE.png, or a pipe or device\n"
    "  --record FILE       record every display refresh: FILE.gif an animated GIF,\n"
    "                      .mkv lossless video (FFV1), .webm VP9, .mp4 H.264;\n"
    "                      a pipe or device with no such ending gets a GIF\n"
    "  --loop              with --record: one cycle of the motion (frames 142 to\n"
    "                      377), a file that plays round without a jump\n"
    "  --video-quality N   CRF of a .webm (0..63, default 24) or .mp4 (0..51,\n"
    "                      default 16)\n"
    "  --memory KIB        free memory of the emulated PC (default 16384)\n"
    "  --scale N           start the window at N times 640x480\n"
    "  --fullscreen        start the window fullscreen\n"
    "  --renderer NAME     the field's renderer: auto (the fastest exact one for\n"
    "                      this CPU), reference (integer division), double,\n"
    "                      vector, avx2 or table (what DOS runs); all draw the\n"
    "                      same pixels\n"
    "  -h, --help          show this text\n"
    "  --version           show the version\n";

// Ends without a full stop or newline because usage() appends the system's own ending straight
// after it.
const char USAGE_STATUS[] =
    "Exit status: 0 after ESC, a closed window or Ctrl-C; 1 when the emulated PC\n"
    "has too little memory for the frame; 2 for a bad option, a file that cannot\n"
    "be written, or no display";

namespace {

// `text` filled into lines of at most 79 columns: the first goes on from
// column `at`, the others start after `indent` spaces.
std::string filled(const std::string &text, std::size_t at, std::size_t indent)
{
    // Words are split at single spaces and never broken: one too long for a line is still written
    // whole. `column` counts what the current line holds, including text the caller has already
    // put before `at`.
    std::string out;
    std::size_t column = at;
    for (std::size_t word = 0; word < text.size();) {
        // The last word has no space after it; find() then gives npos, which min() turns into the
        // end of the text.
        std::size_t end = std::min(text.find(' ', word), text.size());
        std::size_t length = end - word;
        // The 1 is the space before the word: from column 70 a word of 8 letters ends at 79 and
        // stays, one of 9 moves to the next line. The first word has no space and is never
        // wrapped.
        if (!out.empty() && column + 1 + length > 79) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (!out.empty()) {
            out += ' ';
            column++;
        }
        out.append(text, word, length);
        column += length;
        word = end + 1;
    }
    return out;
}

}  // namespace

// The summary and the sentence about ESC are joined before filling, so they wrap as one paragraph.
// Each key's line is wrapped separately, with its further lines indented to the column where the
// descriptions start.
std::string usage(const char *system)
{
    std::string text = "usage: glorivant [options]\n" +
                       filled(std::string(GLORIVANT_SUMMARY_LINE) + " ESC ends the run.", 0, 0) + "\n";
    text += USAGE_OPTIONS;
    text += "\nKeys in the window:\n";
    for (const auto &key : GLORIVANT_KEYS) {
        std::string line = std::string("  ") + key[0];
        // Pads the key to column 22: a three-letter key with its two leading spaces takes 5, so 17
        // spaces follow. A key that already reaches column 22 gets one space, and filled() is told
        // the real column through line.size().
        line += std::string(line.size() < 22 ? 22 - line.size() : 1, ' ');
        std::string action = key[1];
        if (!action.empty())  // a phrase in the list, as the options' are
            action[0] = char(std::tolower(static_cast<unsigned char>(action[0])));
        text += line + filled(action, line.size(), 22) + "\n";
    }
    return text + "\n" + USAGE_STATUS + system;
}

// Call this before anything else is written to `out`: setvbuf() may only be used on a stream that
// has seen no other operation.
bool write_text(std::FILE *out, const std::string &text, bool closed, std::string &error)
{
    // Tested before any write, because a write to /dev/null would succeed and hide that the text
    // was lost.
    if (closed) {
        error = "write error: standard output is closed";
        return false;
    }
    // Buffered and written at once, not a character at a time (Windows' C
    // library leaves stdout unbuffered on a device: 1,588 writes).
    std::setvbuf(out, nullptr, _IOFBF, text.size() + 1);
    // Cleared so that a value left by an earlier call is not reported as the cause; if it is still
    // 0 after a failure, the general wording is used.
    errno = 0;
    // fputs() may do no more than fill the buffer, so a full disk can first show up in fflush();
    // without the flush here the failure would come after success was returned.
    if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0 || std::ferror(out)) {
        error = std::string("write error: ") + (errno ? std::strerror(errno) : "the output failed");
        return false;
    }
    return true;
}

// An empty name means no screenshot was asked for, and passes.
bool check_screenshot_name(const std::string &name, bool names_file, std::string &error)
{
    if (name.empty() || has_ending(name, ".png") || !names_file)
        return true;
    error = "cannot write the screenshot " + name + ": the name must end in .png";
    return false;
}

namespace {

// Digits only, leading zeros as many as given; at most `max`.
bool parse_number(const std::string &text, uint64_t max, uint64_t &value)
{
    // Only digits after the leading zeros count towards the limit, so 0000000000000000000000016 is
    // read as 16. A text of zeros alone has no such digit and counts as one.
    std::size_t first = text.find_first_not_of('0');
    std::size_t digits = first == std::string::npos ? 1 : text.size() - first;
    // The largest 19-digit number, 9999999999999999999, is below 2^64, so the loop needs no
    // overflow test of its own.
    if (text.empty() || digits > 19)  // 19 digits cannot wrap round
        return false;
    value = 0;
    for (char c : text) {
        // This also refuses signs, spaces and decimal points. `value` may hold a partial number by
        // then, so it means something only when true is returned.
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return value <= max;
}

}  // namespace

// Stops at the first bad word, with `error` set and `options` possibly half filled, so the caller
// must not use them after Command::Error. Repeating a numeric option such as --scale overwrites
// the earlier value.
Command parse_options(const std::vector<std::string> &words, Options &options, std::string &error)
{
    const std::size_t count = words.size();
    bool help = false, version = false;
    // Word 0 is the program's name.
    for (std::size_t i = 1; i < count; i++) {
        std::string arg = words[i];
        std::string value;
        bool inline_value = false;
        // Only words that begin with -- are split, at their first '=': --record=a=b.gif gives
        // --record and a=b.gif. A word like -h=1 stays whole and ends as an unknown option.
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inline_value = true;
            }
        }
        // For options without a value: --loop=1 is refused here rather than having its value
        // dropped.
        auto flag = [&]() {
            if (inline_value)
                error = arg + " takes no value";
            return !inline_value;
        };
        // Gets the value from after the '=', even an empty one, or else from the next word,
        // whatever that starts with. Empty values are left for each option to refuse.
        auto take = [&]() {
            if (inline_value)
                return true;
            if (i + 1 >= count) {
                error = arg + " needs a value";
                return false;
            }
            // Moves the loop's own index, so the value is not read again as an option.
            value = words[++i];
            return true;
        };
        uint64_t number = 0;
        // The options that take no value: each sets its flag.
        const std::pair<const char *, bool *> switches[] = {
            {"--help", &help},         {"-h", &help},
            {"--version", &version},   {"--headless", &options.headless},
            {"--loop", &options.loop}, {"--fullscreen", &options.fullscreen},
        };
        auto is_switch = [&](const std::pair<const char *, bool *> &sw) { return arg == sw.first; };
        if (auto sw = std::find_if(std::begin(switches), std::end(switches), is_switch); sw != std::end(switches)) {
            if (!flag())
                return Command::Error;
            *sw->second = true;
        } else if (arg == "--video-quality") {
            if (!take())
                return Command::Error;
            // --record may still follow, so the format is not known yet; only the general limit
            // applies here, and the format's own is checked after the loop.
            if (!parse_number(value, uint64_t(max_video_quality()), number)) {
                error = "--video-quality needs a CRF from 0 to " + std::to_string(max_video_quality()) + ", not '" +
                        value + "'";
                return Command::Error;
            }
            options.video_quality = int(number);
        } else if (arg == "--renderer") {
            if (!take())
                return Command::Error;
            if (!field_renderer_named(value.c_str(), &options.renderer)) {
                error = std::string("--renderer is ") + field_renderer_names() + ", not '" + value + "'";
                return Command::Error;
            }
        } else if (arg == "--frames") {
            if (!take())
                return Command::Error;
            // 0 is refused because Options uses it for a run without a frame limit.
            if (!parse_number(value, UINT32_MAX, number) || number == 0) {
                error = "--frames needs a whole number of frames from 1, not '" + value + "'";
                return Command::Error;
            }
            options.frames = number;
        } else if (arg == "--memory") {
            if (!take())
                return Command::Error;
            // The limit is 4194303 KiB, which stays below 2^32 even when counted in bytes.
            if (!parse_number(value, 4 * 1024 * 1024 - 1, number)) {
                error = "--memory needs a size in KiB below 4194304, not '" + value + "'";
                return Command::Error;
            }
            options.memory_kib = uint32_t(number);
        } else if (arg == "--scale") {
            if (!take())
                return Command::Error;
            // 0 stands for the largest scale that fits, so it cannot be asked for as a number.
            if (!parse_number(value, 16, number) || number == 0) {
                error = "--scale needs a whole number from 1 to 16, not '" + value + "'";
                return Command::Error;
            }
            options.scale = int(number);
        } else if (arg == "--screenshot" || arg == "--record") {
            if (!take())
                return Command::Error;
            if (value.empty()) {
                error = arg + " needs a file name";
                return Command::Error;
            }
            // "-" would be a file of that name: standard output is named.
            if (value == "-") {
                error = arg + " takes a file name, not '-' (standard output is /dev/stdout)";
                return Command::Error;
            }
            // Empty values were refused above, so a name already stored here can only come from an
            // earlier use of the same option.
            std::string &output = arg == "--screenshot" ? options.screenshot : options.record;
            if (!output.empty()) {
                error = arg + " given twice";
                return Command::Error;
            }
            output = value;
        } else {
            // Quotes the word as typed, since `arg` may have lost its '=value' part.
            error = "unknown option '" + words[i] + "' (see --help)";
            return Command::Error;
        }
    }
    // Answered before the combinations are checked, so --help --loop still shows the help. A bad
    // word anywhere has already returned an error, and help wins over version.
    if (help)
        return Command::Help;
    if (version)
        return Command::Version;
    if (options.loop && options.record.empty()) {
        error = "--loop goes with --record FILE";
        return Command::Error;
    }
    // Must come before the assignment below, which would make every --loop run look as if --frames
    // had been given.
    if (options.loop && options.frames != 0) {
        error = "--loop sets the frames itself (the run ends after frame " + std::to_string(LOOP_LAST_FRAME) +
                "); leave out --frames";
        return Command::Error;
    }
    // Set before the --headless check, so --headless --loop --record FILE is accepted without
    // --frames.
    if (options.loop)
        options.frames = uint64_t(LOOP_LAST_FRAME);
    const RecordingFormat *format = recording_format(options.record);
    // -1 means the option was not given, so the format does not matter then. A negative
    // max_quality marks a format that takes no quality.
    if (options.video_quality >= 0 && (format == nullptr || format->max_quality < 0)) {
        error = "--video-quality goes with --record " + recording_endings(true);
        return Command::Error;
    }
    // `format` cannot be null here: with a quality given, the check above has already returned. By
    // the ranges in the help, 60 suits a .webm but is refused for an .mp4.
    if (options.video_quality >= 0 && options.video_quality > format->max_quality) {
        error = "--video-quality of an " + std::string(format->ending) + " is a CRF from 0 to " +
                std::to_string(format->max_quality) + ", not '" + std::to_string(options.video_quality) + "'";
        return Command::Error;
    }
    if (options.headless && options.frames == 0) {
        error = "--headless needs --frames N: without a keyboard the run would never end";
        return Command::Error;
    }
    if (options.headless && (options.scale != 0 || options.fullscreen)) {
        // With both options given, only --scale is named.
        error = std::string(options.scale ? "--scale" : "--fullscreen") +
                " sets the window's size; there is none with --headless";
        return Command::Error;
    }
    return Command::Run;
}

}  // namespace host
