// video_module.h -- the video recorder, loaded when a video is asked for.

#ifndef OUTPUT_VIDEO_MODULE_H
#define OUTPUT_VIDEO_MODULE_H

#include <memory>
#include <string>

#include "output/recording.h"

namespace host {

// A video recorder from glorivant-video.so (.dll), found beside the program's
// real file (a build tree, and always on Windows) or in the module folder
// the build names relative to it (installed on Linux: ../lib/<multiarch>/
// glorivant from bin/, as Debian keeps a program's private modules); FFmpeg's
// libraries come in with it. Null, with why in `error`, when it cannot be
// loaded: not installed, a library missing, no memory to map it.
std::unique_ptr<Recording> load_video_recorder(int quality, std::string &error);

}  // namespace host

#endif
