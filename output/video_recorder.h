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

// One video frame per emulated refresh, at exactly 60000/1001 frames a
// second (the time base is 1001/60000 s and refresh n has time n), the
// picture converted through the DAC. Refreshes the host fell too far behind
// to show (a stall past the machine's catch-up limit, or the program held
// for an encoder that could not keep up) are no frames of their own: the
// picture before lasts until the next frame's time, one step whatever the
// stall's length, and a player (or ffmpeg at a constant rate) shows it for
// each of them. `quality` is the CRF for VP9 and H.264 (-1:
// the default in output/formats.h); FFV1 ignores it.
class VideoRecorder : public Recording {
public:
    explicit VideoRecorder(int quality = -1) : quality_(quality) {}
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder &) = delete;
    VideoRecorder &operator=(const VideoRecorder &) = delete;

    bool open(const std::string &path, std::string &error) override;
    bool close(std::string &error) override;
    const OutputFile &file() const override { return file_; }

    // The refreshes the video covers (a stall's held picture counted for
    // each refresh it lasted).
    uint64_t frames() const { return next_pts_; }

private:
    void shown(const uint8_t *pixels, const Dac &dac, uint64_t at) override;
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
