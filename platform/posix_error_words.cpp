// posix_error_words.cpp -- what platform.h says in Windows' own terms on
// Windows, here in POSIX's: strerror's words, and "/" between folders.

#include <cstring>

#include "platform/platform.h"

namespace platform {

const char PATH_SEPARATOR = '/';

std::string error_words(int code)
{
    return std::strerror(code);
}

}  // namespace platform
