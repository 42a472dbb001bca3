// video_module.cpp -- glorivant-video.so (.dll on Windows), loaded once.

#include "output/video_module.h"

#include <new>

#include "platform/platform.h"

namespace host {

std::unique_ptr<Recording> load_video_recorder(int quality, std::string &error)
{
    // Never closed: the recorder's code is the module's.
    static void *module = nullptr;
    const std::string name = std::string("glorivant-video") + platform::module_suffix();
    if (module == nullptr) {
        // Only from the program's own folder (a build tree) or its module
        // folder (installed), found from the program's real file, never from
        // the working folder; and only a module no one else could have put
        // or changed there.
        std::string folder = platform::program_folder(), why = name + " is not installed";
        if (folder.empty())
            why = "the program's own folder cannot be found";
        for (const std::string &place : {folder, folder + "/" + GLORIVANT_MODULE_FOLDER}) {
            std::string file = place + "/" + name;
            if (folder.empty() || platform::file_kind(file) == platform::FileKind::missing)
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
        error = "video recording is not available (" + name + " has no recorder)";
        return nullptr;
    }
    std::unique_ptr<Recording> recorder(make(quality));
    if (!recorder)
        throw std::bad_alloc();
    return recorder;
}

}  // namespace host
