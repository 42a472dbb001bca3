// The program's messages: whatever a name holds, a message stays one line
// that a terminal shows as text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/messages.h"
#include "platform/platform.h"

using host::escape_message;

// Bytes by what they start: a table of the cases, the fuzzer's finds among
// them (F8 90 80 80 once passed as U+10000).
TEST(Messages, EveryByteThatStartsNoCharacterIsEscaped)
{
    struct Case {
        std::string given, shown;
    } cases[] = {
        {"plain ASCII ~", "plain ASCII ~"},
        {"a\nb", "a\\nb"},
        {"\x01\x1B[2J\x1F\x7F", "\\x01\\x1B[2J\\x1F\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                                  // U+00E9
        {"\xC2\xA0", "\xC2\xA0"},                                        // U+00A0, the first shown
        {"\xC2\x85\xC2\x9F", "\\xC2\\x85\\xC2\\x9F"},                    // C1 controls
        {"\xC0\x80\xC1\xBF", "\\xC0\\x80\\xC1\\xBF"},                    // overlong two-byte forms
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                             // overlong '/'
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                                // U+20AC
        {"\xED\xA0\x80\xED\xBF\xBF", "\\xED\\xA0\\x80\\xED\\xBF\\xBF"},  // surrogates
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                                // U+FFFD
        {"\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},                    // overlong four-byte form
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                        // U+1F600
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                        // U+10FFFF, the last
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                    // past U+10FFFF
        {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
        {"\xF7\xBF\xBF\xBF", "\\xF7\\xBF\\xBF\\xBF"},
        {"\xF8\x90\x80\x80", "\\xF8\\x90\\x80\\x80"},  // five-byte lead
        {"\xFC\x84\x80\x80\x80\x80", "\\xFC\\x84\\x80\\x80\\x80\\x80"},
        {"\xFE\xFF", "\\xFE\\xFF"},
        {"\x80 \xBF", "\\x80 \\xBF"},       // stray continuations
        {"\xE2\x82", "\\xE2\\x82"},         // cut short at the end
        {"\xE2\x82z", "\\xE2\\x82z"},       // cut short by a letter
        {"\xC3\xC3\xA9", "\\xC3\xC3\xA9"},  // a lead, then a whole one
    };
    for (const Case &c : cases)
        EXPECT_EQ(escape_message(c.given), c.shown) << c.shown;
}

// Every lead byte from F5 to FF, followed by continuations that would make
// a character in range if it were read: escaped, each byte.
TEST(Messages, NoLeadAboveF4PassesWhateverFollows)
{
    for (int lead = 0xF5; lead <= 0xFF; lead++) {
        std::string given = {char(lead), '\x90', '\x80', '\x80'};
        char want[32];
        std::snprintf(want, sizeof want, "\\x%02X\\x90\\x80\\x80", lead);
        EXPECT_EQ(escape_message(given), want) << lead;
    }
}

#ifndef _WIN32
// The recording's thread catches standard error around x264's calls (x264
// says a failed allocation only there). A line the program says meanwhile,
// from any thread, still reaches the user's standard error, and the catch
// keeps only the library's line. Run in a fresh process, so that the
// message stream is first made here, with descriptor 2 on our file.
TEST(Messages, ALineSaidWhileStandardErrorIsCaughtReachesTheUser)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::FILE *user = std::tmpfile();
            if (!user || dup2(fileno(user), STDERR_FILENO) < 0)
                std::_Exit(3);
            std::string caught;
            {
                platform::CaughtStderr catching;
                std::thread other([] { host::say("said on another thread"); });
                other.join();
                host::say("said on this one");
                std::fputs("x264 [error]: malloc of size 4096 failed\n", stderr);
                caught = catching.said();
            }
            std::fflush(stderr);
            std::rewind(user);
            char text[256] = {};
            std::string shown(text, std::fread(text, 1, sizeof text - 1, user));
            bool right = caught == "x264 [error]: malloc of size 4096 failed" &&
                         shown == "glorivant: said on another thread\nglorivant: said on this one\n";
            std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif
