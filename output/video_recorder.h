// video_recorder.h -- every display refresh into a video file through
// FFmpeg's libraries.

#ifndef OUTPUT_VIDEO_RECORDER_H
#define OUTPUT_VIDEO_RECORDER_H

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_file.h"
#include "output/recording.h"
#include "output/scanout.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace host {

// The formats, by the file name's ending:
//   .mkv   FFV1, lossless: every pixel as the DAC shows it (RGB)
//   .webm  VP9, 4:2:0, constant quality (CRF, default 24)
//   .mp4   H.264 High, 4:2:0, constant quality (CRF, default 16)
inline constexpr const char *VIDEO_ENDINGS[] = {".mkv", ".webm", ".mp4"};

// The format `path`'s ending names, as an index into VIDEO_ENDINGS; -1 for
// none of them.
inline int video_format_index(const std::string &path)
{
    for (std::size_t i = 0; i < std::size(VIDEO_ENDINGS); i++) {
        std::string ending(VIDEO_ENDINGS[i]);
        if (path.size() > ending.size() && has_ending(path, ending))
            return int(i);
    }
    return -1;
}

// One video frame per emulated refresh, at exactly 60000/1001 frames a
// second (the time base is 1001/60000 s and frame n has time n), the picture
// converted through the DAC. `quality` is the CRF for VP9 and H.264 (-1:
// the default above); FFV1 ignores it.
class VideoRecorder : public Recording {
public:
    explicit VideoRecorder(int quality = -1) : quality_(quality) {}
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder &) = delete;
    VideoRecorder &operator=(const VideoRecorder &) = delete;

    bool open(const std::string &path, std::string &error) override;
    bool close(std::string &error) override;
    const OutputFile &file() const override { return file_; }

    uint64_t frames() const { return next_pts_; }

private:
    void shown(Machine &pc, uint64_t at) override;
    bool encode(const AVFrame *frame);
    bool start_stream();
    void release();
    void fail(int code);

    int quality_;
    OutputFile file_;
    std::string ending_;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVFrame *frame_ = nullptr;  // in the codec's pixel format
    AVFrame *rgb_ = nullptr;    // BGR0, as scanned out
    AVPacket *packet_ = nullptr;
    SwsContext *sws_ = nullptr;
    std::unique_ptr<ScanOut> scan_;
    bool header_written_ = false;
    uint64_t next_pts_ = 0;
    int error_ = 0;  // the first FFmpeg error
};

}  // namespace host

// The recorder is a module of its own (glorivant-video.so), so that the
// program loads FFmpeg's libraries only for a video: this makes one.
extern "C" host::Recording *glorivant_video_recorder(int quality);

#endif
