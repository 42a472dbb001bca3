// messages.cpp -- the program's lines on standard error, escaped.

#include "app/messages.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace host {

namespace {

// Turns a printf-style message into one escaped line, adds the program's prefix and writes it to
// the platform's message stream. say() formats first and then escapes the whole result, so a
// newline or control byte that came in through an argument cannot split the line. The two
// variables are shared state: once keep_messages(true) is called, each later say() also appends
// its line to the kept text.
bool keep_said = false;
std::string said_lines;

}  // namespace

std::string escape_message(const std::string &text)
{
    std::string line;
    auto escape = [&line](unsigned char c) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        line += escaped;
    };
    // Reading ends at the first NUL. That terminator also stops the continuation scan below, since
    // 0 is not of the form 10xxxxxx, so p[have] never runs past it.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.c_str());
    while (*p) {
        unsigned char c = *p;
        if (c == '\n') {
            line += "\\n";
            p++;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            escape(*p++);
            continue;
        }
        if (c < 0x80) {
            line += char(*p++);
            continue;
        }
        // UTF-8: a whole character of U+00A0 or above passes; C1 controls
        // (U+0080..U+009F), stray or overlong bytes, surrogates go escaped.
        // F5..FF start no character (F8..FF would read as longer ones).
        int length = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        uint32_t code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
        int have = 1;
        while (have < length && (p[have] & 0xC0) == 0x80)
            code = (code << 6) | (p[have++] & 0x3F);
        // The least code each length may carry: C0 AF decodes to 0x2F, below 0x80, so it is
        // overlong and refused.
        static constexpr uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
        bool whole = length > 0 && have == length && code >= LEAST[length] && code <= 0x10FFFF &&
                     !(code >= 0xD800 && code <= 0xDFFF) && code >= 0xA0;
        if (!whole) {
            // A complete but refused sequence is escaped in full (C2 85 gives \xC2\x85); a cut-off
            // one loses only its first byte, so the next is judged afresh.
            for (int i = 0; i < (length > 0 && have == length ? length : 1); i++)
                escape(*p++);
            continue;
        }
        line.append(reinterpret_cast<const char *>(p), std::size_t(length));
        p += length;
    }
    return line;
}

void say(const char *format, ...)
{
    std::va_list args, again;
    va_start(args, format);
    // Measuring uses up args, so the pass that writes needs its own copy.
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(std::size_t(size > 0 ? size : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    std::string line = "glorivant: " + escape_message(text.data()) + "\n";
    std::fputs(line.c_str(), platform::message_stream());
    if (keep_said)
        said_lines += line;
}

void keep_messages(bool keep)
{
    keep_said = keep;
}

const std::string &kept_messages()
{
    return said_lines;
}

}  // namespace host
