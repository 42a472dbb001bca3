// posix_error_words.cpp -- platform.h's error_words on POSIX: strerror's.

#include <cstring>

#include "platform/platform.h"

namespace platform {

std::string error_words(int code)
{
    return std::strerror(code);
}

}  // namespace platform
