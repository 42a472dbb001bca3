// The program's messages: whatever a name holds, a message stays one line
// that a terminal shows as text.

#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"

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
