// messages.h -- the program's lines on standard error, made safe to show:
// whatever a file name holds, each message stays one line and a terminal
// reads no command in it.

#ifndef APP_MESSAGES_H
#define APP_MESSAGES_H

#include <string>

namespace host {

// `text` as it may be shown: control characters (C0, DEL, C1) and every
// byte that does not start a whole, shortest, valid UTF-8 character are
// written escaped (\n, \xNN); the rest passes as it is.
std::string escape_message(const std::string &text);

// One line on standard error, "glorivant: " and `format` filled in as
// printf does, escaped. Called by start.cpp for every message.
void say(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Where the process was started with no standard error (from the desktop,
// say), what it says is kept too, to be shown together at the end where the
// system has a way to (platform::show_message).
void keep_messages(bool keep);
const std::string &kept_messages();

}  // namespace host

#endif
