// posix_pictures.cpp -- the user's Pictures folder on a POSIX desktop, by
// the XDG user directories' rules, for F12 (platform.h).

#include "platform/platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform {

namespace {

// $HOME, or the password database's home of this user; "" for neither.
std::string home_folder()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    struct passwd entry, *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

}  // namespace

// XDG_PICTURES_DIR's value in a user-dirs.dirs file `text`: a line
// XDG_PICTURES_DIR="$HOME/Pictures" or ="/an/absolute/path", its backslashes
// escaping the next character; the last such line counts. "" for none, or
// for a value of another form (the file's own rules ignore it).
std::string user_dirs_pictures(const std::string &text, const std::string &home)
{
    static const std::string KEY = "XDG_PICTURES_DIR=\"";
    std::string found;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::size_t start = text.find_first_not_of(" \t", at);
        if (start < end && text.compare(start, KEY.size(), KEY) == 0) {
            std::string value;
            bool closed = false;
            for (std::size_t i = start + KEY.size(); i < end; i++) {
                if (text[i] == '\\' && i + 1 < end)
                    value += text[++i];
                else if (text[i] == '"') {
                    closed = true;
                    break;
                } else
                    value += text[i];
            }
            if (closed && value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
                found = home.empty() ? "" : home + value.substr(5);
            else if (closed && !value.empty() && value[0] == '/')
                found = value;
        }
        at = end + 1;
    }
    return found;
}

// The folder the environment's XDG_PICTURES_DIR names, else the one
// $XDG_CONFIG_HOME/user-dirs.dirs names (~/.config/user-dirs.dirs), else
// ~/Pictures; made, with the folders above it, if it is missing. "" where
// there is no home to find it in.
std::string pictures_folder()
{
    std::string folder;
    const char *named = std::getenv("XDG_PICTURES_DIR");
    std::string home = home_folder();
    if (named && *named)
        folder = named;
    else {
        const char *config = std::getenv("XDG_CONFIG_HOME");
        std::string dirs = config && config[0] == '/' ? std::string(config) : home.empty() ? "" : home + "/.config";
        if (!dirs.empty()) {
            std::ifstream file(dirs + "/user-dirs.dirs");
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            folder = user_dirs_pictures(text, home);
        }
        if (folder.empty() && !home.empty())
            folder = home + "/Pictures";
    }
    // Each missing folder on the way made as mkdir -p makes it; one that
    // cannot be made is said when the picture cannot be written there.
    for (std::size_t slash = folder.find('/', 1); !folder.empty(); slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        struct stat info;
        if (stat(part.c_str(), &info) != 0 && errno == ENOENT && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            break;
        if (slash == std::string::npos)
            break;
    }
    return folder;
}

}  // namespace platform
