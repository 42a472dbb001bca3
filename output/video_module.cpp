// video_module.cpp -- glorivant-video.so, loaded once (none on Windows).

#include "output/video_module.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "platform/platform.h"

namespace host {

#ifdef GLORIVANT_NO_VIDEO
bool video_built()
{
    return false;
}

std::unique_ptr<Recording> load_video_recorder(int, std::string &error)
{
    error = "video recording is not available in the Windows build (a .gif is)";
    return nullptr;
}
#else
bool video_built()
{
    return true;
}

std::unique_ptr<Recording> load_video_recorder(int quality, std::string &error)
{
    // Never closed: the recorder's code is the module's.
    static void *module = nullptr;
    if (module == nullptr) {
        // Only from the program's own folder (a build tree) or its module
        // folder (installed), found from the program's real file, never from
        // the working folder; and only a module no one else could have put
        // or changed there.
        std::string folder = platform::program_folder(), why = "glorivant-video.so is not installed";
        if (folder.empty())
            why = "the program's own folder cannot be found";
        for (const std::string &place : {folder, folder + "/" + GLORIVANT_MODULE_FOLDER}) {
            std::string file = place + "/glorivant-video.so";
            std::error_code ignored;
            if (folder.empty() || !std::filesystem::exists(file, ignored))
                continue;
            std::string untrusted, real = platform::trusted_file(file, untrusted);
            if (real.empty()) {
                why = "not loading it: " + untrusted;
                break;
            }
            if ((module = platform::load_module(real, why)) != nullptr)
                break;
        }
        if (module == nullptr) {
            error = "video recording is not available (" + why + ")";
            return nullptr;
        }
    }
    using Make = Recording *(*)(int);
    auto make = reinterpret_cast<Make>(platform::module_symbol(module, "glorivant_video_recorder"));
    if (make == nullptr) {
        error = "video recording is not available (glorivant-video.so has no recorder)";
        return nullptr;
    }
    std::unique_ptr<Recording> recorder(make(quality));
    if (!recorder)
        throw std::bad_alloc();
    return recorder;
}
#endif

}  // namespace host
