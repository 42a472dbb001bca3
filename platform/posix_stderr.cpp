// posix_stderr.cpp -- platform.h's CaughtStderr on POSIX: standard error
// moved to a file in memory (memfd) and back; and the program's own
// message stream, which stays where standard error was.

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

// The file in memory, made once and emptied after each use.
namespace {
int caught_stderr_file()
{
#ifdef __linux__
    static int file = memfd_create("glorivant-stderr", MFD_CLOEXEC);
#else
    static int file = [] {
        FILE *f = std::tmpfile();
        return f ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 3) : -1;
    }();
#endif
    return file;
}
}  // namespace

std::FILE *message_stream()
{
    static std::FILE *stream = [] {
        int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        std::FILE *to = copy >= 0 ? fdopen(copy, "w") : nullptr;
        if (!to) {
            if (copy >= 0)
                ::close(copy);
            return stderr;
        }
        std::setvbuf(to, nullptr, _IONBF, 0);
        return to;
    }();
    return stream;
}

CaughtStderr::CaughtStderr()
{
    message_stream();  // copied while descriptor 2 is still the user's
    int file = caught_stderr_file();
    if (file < 0)
        return;
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && dup2(file, STDERR_FILENO) < 0) {
        ::close(saved_);
        saved_ = -1;
    }
}

CaughtStderr::~CaughtStderr()
{
    give_back();
}

void CaughtStderr::give_back()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
}

std::string CaughtStderr::said()
{
    bool caught = saved_ >= 0;
    give_back();
    int file = caught_stderr_file();
    if (!caught || file < 0)
        return "";
    off_t size = lseek(file, 0, SEEK_CUR);
    char text[512];
    ssize_t n =
        size > 0 ? pread(file, text, sizeof text, size > off_t(sizeof text) ? size - off_t(sizeof text) : 0) : 0;
    if (ftruncate(file, 0) != 0) {
    }
    lseek(file, 0, SEEK_SET);
    std::string last(text, std::size_t(n > 0 ? n : 0));
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
        last.pop_back();
    std::size_t line = last.rfind('\n');
    return line == std::string::npos ? last : last.substr(line + 1);
}

}  // namespace platform
