// A libFuzzer target for the message escaping: what comes out is one line
// of text a terminal shows as it is (no control character, no byte that
// does not belong to a whole, shortest UTF-8 character of U+00A0 or above),
// and, for text without a backslash, undoing the escapes gives the text
// back. Built where clang is (fuzz_messages in the build tree); run by
// hand for as long as wanted, e.g. fuzz_messages -max_total_time=600.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/messages.h"

namespace {

// The length of the whole character at `p` (of `left` bytes), or 0.
std::size_t whole_character(const unsigned char *p, std::size_t left)
{
    unsigned c = p[0];
    std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    uint32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    bool fine = code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && code >= 0xA0;
    return fine ? length : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string given(reinterpret_cast<const char *>(data), size);
    given = given.substr(0, given.find('\0'));  // a message is a C string
    std::string shown = host::escape_message(given);
    const auto *p = reinterpret_cast<const unsigned char *>(shown.data());
    for (std::size_t at = 0; at < shown.size();) {
        if (p[at] < 0x20 || p[at] == 0x7F)
            std::abort();  // a control character shown as it is
        if (p[at] < 0x80) {
            at++;
            continue;
        }
        std::size_t length = whole_character(p + at, shown.size() - at);
        if (length == 0)
            std::abort();  // a byte of no whole character shown as it is
        at += length;
    }
    if (given.find('\\') == std::string::npos) {
        std::string back;
        for (std::size_t at = 0; at < shown.size(); at++) {
            if (shown[at] != '\\') {
                back += shown[at];
            } else if (shown[at + 1] == 'n') {
                back += '\n';
                at++;
            } else {
                back += char(std::strtoul(shown.substr(at + 2, 2).c_str(), nullptr, 16));
                at += 3;
            }
        }
        if (back != given)
            std::abort();  // something lost or changed
    }
    return 0;
}
