// formats.h -- the recordings there are, by the file name's ending: the one
// table that the options, the start-up and the recorders read.

#ifndef OUTPUT_FORMATS_H
#define OUTPUT_FORMATS_H

#include <iterator>
#include <string>

#include "output/output_file.h"

namespace host {

struct RecordingFormat {
    const char *ending;   // ".gif", in lower case; a name matches in either case
    bool video;           // written by the video module (FFmpeg's libraries)
    int default_quality;  // CRF; -1: none (GIF, lossless FFV1)
    int max_quality;      // the largest CRF the encoder takes; -1: --video-quality does not apply
};

//   .gif   giflib: every refresh, changed rectangles, lossless
//   .mkv   FFV1, lossless: every pixel as the DAC shows it (RGB)
//   .webm  VP9, 4:2:0, constant quality
//   .mp4   H.264 High, 4:2:0, constant quality (x264's CRF stops at 51)
inline constexpr RecordingFormat RECORDING_FORMATS[] = {
    {".gif", false, -1, -1},
    {".mkv", true, -1, -1},
    {".webm", true, 24, 63},
    {".mp4", true, 16, 51},
};

// The format `path`'s ending names; nullptr for none.
inline const RecordingFormat *recording_format(const std::string &path)
{
    for (const RecordingFormat &format : RECORDING_FORMATS)
        if (has_ending(path, format.ending))
            return &format;
    return nullptr;
}

// The largest CRF any format takes.
inline constexpr int max_video_quality()
{
    int most = -1;
    for (const RecordingFormat &format : RECORDING_FORMATS)
        most = format.max_quality > most ? format.max_quality : most;
    return most;
}

// The endings as a reader would list them: ".gif, .mkv, .webm or .mp4"
// (with `with_quality`, only those that take a CRF, each after "FILE").
inline std::string recording_endings(bool with_quality = false)
{
    std::string list;
    int n = 0, count = 0;
    for (const RecordingFormat &format : RECORDING_FORMATS)
        count += !with_quality || format.max_quality >= 0;
    for (const RecordingFormat &format : RECORDING_FORMATS) {
        if (with_quality && format.max_quality < 0)
            continue;
        list += n == 0 ? "" : n == count - 1 ? " or " : ", ";
        list += std::string(with_quality ? "FILE" : "") + format.ending;
        n++;
    }
    return list;
}

}  // namespace host

#endif
