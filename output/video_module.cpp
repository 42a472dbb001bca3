// video_module.cpp -- dlopen of glorivant-video.so, once.

#include "output/video_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>

#include "output/video_recorder.h"

namespace host {

namespace {

// The folder the running program is in.
std::string program_folder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string self(path, std::size_t(n));
    std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

bool video_format_known(const std::string &path)
{
    for (const char *ending : VIDEO_ENDINGS) {
        std::size_t n = std::strlen(ending);
        if (path.size() > n && path.compare(path.size() - n, n, ending) == 0)
            return true;
    }
    return false;
}

std::unique_ptr<Recording> load_video_recorder(int quality, std::string &error)
{
    // Never closed: the recorder's code is the module's.
    static void *module = nullptr;
    if (module == nullptr) {
        std::string folder = program_folder(), why = "glorivant-video.so is not installed";
        for (const std::string &place : {folder, folder + "/" + GLORIVANT_MODULE_FOLDER}) {
            std::string file = place + "/glorivant-video.so";
            if (access(file.c_str(), F_OK) != 0)
                continue;
            if ((module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr)
                break;
            const char *said = dlerror();
            why = said ? said : file + " cannot be loaded";
        }
        if (module == nullptr) {
            error = "video recording is not available (" + why + ")";
            return nullptr;
        }
    }
    using Make = Recording *(*)(int);
    auto make = reinterpret_cast<Make>(dlsym(module, "glorivant_video_recorder"));
    if (make == nullptr) {
        error = "video recording is not available (glorivant-video.so has no recorder)";
        return nullptr;
    }
    std::unique_ptr<Recording> recorder(make(quality));
    if (!recorder)
        throw std::bad_alloc();
    return recorder;
}

}  // namespace host
