// video_recorder.cpp -- libavformat, libavcodec and libswscale: the scan-out
// in BGR0, converted where the codec wants 4:2:0, one frame a refresh.

#include "output/video_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <thread>

#include "output/formats.h"
#include "platform/platform.h"

namespace host {

namespace {

// What writes each video format of output/formats.h.
struct Format {
    const char *ending, *muxer, *encoder;
};

constexpr Format FORMATS[] = {
    {".mkv", "matroska", "ffv1"},
    {".webm", "webm", "libvpx-vp9"},
    {".mp4", "mp4", "libx264"},
};

const Format *format_for(const std::string &path)
{
    const RecordingFormat *format = recording_format(path);
    for (const Format &f : FORMATS)
        if (format && std::string(f.ending) == format->ending)
            return &f;
    return nullptr;
}

// An encoder short of memory fails with whatever code it likes (x264:
// "Generic error in an external library", VP9: "Invalid argument"). Where
// 128 MiB of address space cannot be had just after a failure (what a new
// thread's malloc arena reserves), that was the reason.
bool memory_short()
{
    return platform::address_space_short(std::size_t(128) << 20);
}

// What an encoder said on standard error in its last call (below).
std::string encoder_said;

std::string av_reason(int code)
{
    if (code == AVERROR(ENOMEM) || memory_short() || encoder_said.find("alloc") != std::string::npos)
        return "out of memory";
    if (!encoder_said.empty())
        return encoder_said;
    if (code < 0 && code > -1000)  // AVERROR(errno): a file call's, in the system's words
        return platform::error_words(-code);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// x264 says a failed allocation straight on standard error, past FFmpeg's
// log and any hook: while it runs, standard error is caught, and the last
// line said there becomes the reason in our own one line. The other
// encoders say theirs through FFmpeg's log; for them this does nothing.
class EncoderStderr {
public:
    explicit EncoderStderr(const AVCodecContext *codec)
    {
        encoder_said.clear();
        if (codec->codec_id == AV_CODEC_ID_H264)
            caught_.emplace();
    }
    ~EncoderStderr()
    {
        if (!caught_)
            return;
        std::string said = caught_->said();
        const char X264[] = "x264 [error]: ";
        if (said.rfind(X264, 0) == 0)
            said = "x264: " + said.substr(sizeof X264 - 1);
        encoder_said = said;
    }
    EncoderStderr(const EncoderStderr &) = delete;
    EncoderStderr &operator=(const EncoderStderr &) = delete;

private:
    std::optional<platform::CaughtStderr> caught_;
};

// FFmpeg writes through the descriptor the run holds, never by the file's
// name (which another user could have made name something else by then):
// an I/O context over it, with a position of its own (a stream has none),
// and for the MP4 muxer's second pass, which reads the file back to put
// its index in front, another over the same descriptor.
struct FdIo {
    int fd;
    bool seekable;
    int64_t at;
};

constexpr int IO_BUFFER = 1 << 16;

int fd_write(void *opaque, uint8_t *data, int size)
{
    auto *io = static_cast<FdIo *>(opaque);
    for (int done = 0; done < size;) {
        long n = io->seekable ? platform::write_at(io->fd, data + done, std::size_t(size - done), io->at)
                              : platform::write_some(io->fd, data + done, std::size_t(size - done));
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
        io->at += n;
    }
    return size;
}

int fd_read(void *opaque, uint8_t *data, int size)
{
    auto *io = static_cast<FdIo *>(opaque);
    long n = platform::read_at(io->fd, data, std::size_t(size), io->at);
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    io->at += n;
    return int(n);
}

int64_t fd_seek(void *opaque, int64_t offset, int whence)
{
    auto *io = static_cast<FdIo *>(opaque);
    int64_t size = 0;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        if ((size = platform::file_size(io->fd)) < 0)
            return AVERROR(errno);
        if (whence == AVSEEK_SIZE)
            return size;
    }
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io->at : whence == SEEK_END ? size : -1;
    if (base < 0 || base + offset < 0)
        return AVERROR(EINVAL);
    io->at = base + offset;
    return io->at;
}

AVIOContext *fd_context(int fd, bool seekable, bool write)
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(IO_BUFFER));
    auto *io = new (std::nothrow) FdIo{fd, seekable, 0};
    AVIOContext *pb = buffer && io ? avio_alloc_context(buffer, IO_BUFFER, write ? 1 : 0, io, write ? nullptr : fd_read,
                                                        write ? fd_write : nullptr, seekable ? fd_seek : nullptr)
                                   : nullptr;
    if (pb == nullptr) {
        av_free(buffer);
        delete io;
        return nullptr;
    }
    pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    return pb;
}

void free_fd_context(AVIOContext **pb)
{
    if (*pb == nullptr)
        return;
    delete static_cast<FdIo *>((*pb)->opaque);
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
}

// A muxer's reopening of its file: for reading only, through the same
// descriptor.
int open_again(AVFormatContext *s, AVIOContext **pb, const char *, int flags, AVDictionary **)
{
    if ((flags & AVIO_FLAG_WRITE) || s->pb == nullptr)
        return AVERROR(EPERM);
    *pb = fd_context(static_cast<FdIo *>(s->pb->opaque)->fd, true, false);
    return *pb ? 0 : AVERROR(ENOMEM);
}

// A read back that failed leaves the moved data short behind the index, and
// the muxer goes on as if it had not: its error is the file's, said at the
// end.
int close_again(AVFormatContext *s, AVIOContext *pb)
{
    if (pb != nullptr && pb->error < 0 && s->pb != nullptr && s->pb->error == 0)
        s->pb->error = pb->error;
    free_fd_context(&pb);
    return 0;
}

}  // namespace

VideoRecorder::~VideoRecorder()
{
    finish_pictures(false);
    release();
}

void VideoRecorder::release()
{
    if (format_)
        free_fd_context(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&codec_);
    if (frame_ != rgb_)
        av_frame_free(&frame_);
    frame_ = nullptr;
    av_frame_free(&rgb_);
    av_packet_free(&packet_);
    sws_freeContext(sws_);
    sws_ = nullptr;
}

bool VideoRecorder::open(const std::string &path, std::string &error)
{
    const Format *format = format_for(path);
    if (format == nullptr) {
        error = "cannot record " + path + ": the name must end in .gif, .mkv, .webm or .mp4";
        return false;
    }
    if (!file_.open(path, error))
        return false;
    auto refuse = [&](const std::string &why) {
        error = "cannot record " + path + ": " + why;
        release();
        file_.discard();
        return false;
    };
    const AVCodec *encoder = avcodec_find_encoder_by_name(format->encoder);
    if (encoder == nullptr)
        return refuse(std::string("this FFmpeg has no ") + format->encoder + " encoder");
    av_log_set_level(AV_LOG_QUIET);  // what goes wrong is said in our own one line
    // No name for FFmpeg to open or parse: every byte goes through the
    // descriptor (fd_context below).
    int code = avformat_alloc_output_context2(&format_, nullptr, format->muxer, nullptr);
    if (code < 0)
        return refuse(av_reason(code));
    AVStream *stream = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(encoder);
    frame_ = av_frame_alloc();
    rgb_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream || !codec_ || !frame_ || !rgb_ || !packet_)
        return refuse("out of memory");

    int default_quality = recording_format(path)->default_quality;
    bool lossless = default_quality < 0;
    codec_->width = SCREEN_WIDTH;
    codec_->height = SCREEN_HEIGHT;
    codec_->time_base = {1001, 60000};
    codec_->framerate = {60000, 1001};
    // Threads, so that the lossy codecs keep up with a window's 59.94 Hz.
    codec_->thread_count = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    // Less than a core's time (a CPU quota): one thread, the recording's
    // own, and x264's faster preset. More threads could not encode faster,
    // and an encoder's own threads go on with the frames handed to them
    // after a quit, spending the quota the program needs to end the run; a
    // cheaper frame keeps more of the pictures and leaves less in hand.
    bool starved = platform::cpu_share() < 1;
    if (starved)
        codec_->thread_count = 1;
    if (lossless) {
        codec_->pix_fmt = AV_PIX_FMT_BGR0;
        codec_->gop_size = 1;  // every frame stands alone
        codec_->level = 3;
    } else {
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->colorspace = AVCOL_SPC_SMPTE170M;  // the matrix swscale converts with
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->bit_rate = 0;  // constant quality
        int crf = quality_ >= 0 ? quality_ : default_quality;
        av_opt_set_int(codec_->priv_data, "crf", crf, 0);
        if (std::strcmp(format->encoder, "libx264") == 0) {
            av_opt_set(codec_->priv_data, "preset", starved ? "veryfast" : "medium", 0);
            // CRF 0 is lossless, which only the High 4:4:4 profile allows.
            av_opt_set(codec_->priv_data, "profile", crf == 0 ? "high444" : "high", 0);
        } else {
            av_opt_set(codec_->priv_data, "deadline", "realtime", 0);  // keeps up with a window
            av_opt_set_int(codec_->priv_data, "cpu-used", 5, 0);
            av_opt_set_int(codec_->priv_data, "row-mt", 1, 0);
            av_opt_set_int(codec_->priv_data, "tile-columns", 1, 0);
        }
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    {
        EncoderStderr said(codec_);
        code = avcodec_open2(codec_, encoder, nullptr);
    }
    if (code < 0)
        return refuse(av_reason(code));
    if ((code = avcodec_parameters_from_context(stream->codecpar, codec_)) < 0)
        return refuse(av_reason(code));
    stream->time_base = codec_->time_base;
    stream->avg_frame_rate = stream->r_frame_rate = codec_->framerate;

    rgb_->format = AV_PIX_FMT_BGR0;
    rgb_->width = SCREEN_WIDTH;
    rgb_->height = SCREEN_HEIGHT;
    if (av_frame_get_buffer(rgb_, 0) < 0)
        return refuse("out of memory");
    if (lossless) {
        av_frame_free(&frame_);
        frame_ = rgb_;
    } else {
        frame_->format = codec_->pix_fmt;
        frame_->width = SCREEN_WIDTH;
        frame_->height = SCREEN_HEIGHT;
        if (av_frame_get_buffer(frame_, 0) < 0)
            return refuse("out of memory");
        sws_ = sws_getContext(SCREEN_WIDTH, SCREEN_HEIGHT, AV_PIX_FMT_BGR0, SCREEN_WIDTH, SCREEN_HEIGHT,
                              AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (sws_ == nullptr)
            return refuse("no conversion to 4:2:0");
    }
    scan_ = std::make_unique<ScanOut>(PixelLayout{16, 8, 0, 0});

    // A stream cannot be sought back in, so MP4 goes in fragments there; a
    // file gets its index at the front.
    format_->pb = fd_context(file_.fd(), !file_.is_stream(), true);
    if (format_->pb == nullptr)
        return refuse("out of memory");
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = open_again;
    format_->io_close2 = close_again;
    AVDictionary *options = nullptr;
    if (std::strcmp(format->muxer, "mp4") == 0)
        av_dict_set(&options, "movflags", file_.is_stream() ? "frag_keyframe+empty_moov" : "+faststart", 0);
    code = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (code < 0)
        return refuse(av_reason(code));
    header_written_ = true;
    return true;
}

void VideoRecorder::fail(int code)
{
    if (error_ == 0) {
        error_ = code;
        give_up();
    }
}

bool VideoRecorder::encode(const AVFrame *frame)
{
    if (error_)
        return false;
    if (frame)
        slow_down();
    EncoderStderr said(codec_);
    int code = avcodec_send_frame(codec_, frame);
    while (code >= 0) {
        code = avcodec_receive_packet(codec_, packet_);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            break;
        av_packet_rescale_ts(packet_, codec_->time_base, format_->streams[0]->time_base);
        packet_->stream_index = 0;
        code = av_interleaved_write_frame(format_, packet_);
    }
    fail(code);
    return false;
}

void VideoRecorder::shown(const uint8_t *pixels, const Dac &dac, uint64_t at)
{
    if (format_ == nullptr || error_)
        return;
    // Refreshes the host fell too far behind to show are the picture
    // before: its frame lasts until this one's time.
    next_pts_ = at;
    if (av_frame_make_writable(rgb_) < 0)
        return fail(AVERROR(ENOMEM));
    scan_->scan(pixels, dac, {reinterpret_cast<uint32_t *>(rgb_->data[0]), rgb_->linesize[0] / 4, 1});
    if (sws_) {
        if (av_frame_make_writable(frame_) < 0)
            return fail(AVERROR(ENOMEM));
        sws_scale(sws_, rgb_->data, rgb_->linesize, 0, SCREEN_HEIGHT, frame_->data, frame_->linesize);
    }
    frame_->pts = int64_t(next_pts_++);
    encode(frame_);
}

bool VideoRecorder::close(std::string &error)
{
    finish_pictures();
    if (format_ == nullptr)
        return true;
    if (!started()) {
        // The display never left text mode: no file, as with a screenshot.
        release();
        file_.discard();
        return true;
    }
    encode(nullptr);  // what the codec still holds
    if (!error_ && header_written_) {
        int code = av_write_trailer(format_);
        if (code < 0)
            fail(code);
    }
    if (format_->pb) {
        avio_flush(format_->pb);
        if (format_->pb->error < 0)
            fail(format_->pb->error);
        free_fd_context(&format_->pb);
    }
    release();
    if (error_) {
        error = "cannot write " + file_.path() + ": " + av_reason(error_);
        file_.discard();
        return false;
    }
    return file_.commit(error);
}

}  // namespace host

host::Recording *glorivant_video_recorder(int quality)
{
    return new (std::nothrow) host::VideoRecorder(quality);
}
