// gif_recorder.h -- every display refresh into an animated GIF.

#ifndef OUTPUT_GIF_RECORDER_H
#define OUTPUT_GIF_RECORDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "output/output_file.h"
#include "output/recording.h"
#include "output/rect.h"

struct GifFileType;

namespace host {

// GIF delays are whole hundredths of a second; refresh r of 59.94 Hz begins
// at r x 1680 / 1007 of them. An image shown from refresh `from` to refresh
// `to` gets the difference of the two rounded times, so the delays (1s and
// 2s, mostly 2) keep the display's pace over any stretch of the recording.
int gif_delay(uint64_t from, uint64_t to);

// The smallest rectangle that holds every pixel where two 640 x 480
// pictures differ; width 0 when they are the same.
Rect changed_rect(const uint8_t *before, const uint8_t *after);

// Records the screen as an animated GIF: one image per refresh (a refresh
// that shows the same picture again lengthens the image before it), only
// the changed rectangle stored, the DAC as the colour table, looping for
// ever.
class GifRecorder : public Recording {
public:
    GifRecorder() = default;
    ~GifRecorder() override;
    GifRecorder(const GifRecorder &) = delete;
    GifRecorder &operator=(const GifRecorder &) = delete;
    bool open(const std::string &path, std::string &error) override;
    bool close(std::string &error) override;
    const OutputFile &file() const override { return file_; }

    uint64_t images() const { return images_; }

private:
    void shown(const uint8_t *pixels, const Dac &dac, uint64_t at) override;
    void emit(uint64_t until);

    GifFileType *gif_ = nullptr;
    OutputFile file_;
    bool failed_ = false;        // a write failed: nothing more is written
    uint64_t now_ = 0;           // the refresh of the latest picture
    bool have_pending_ = false;  // a picture taken, not yet written
    uint64_t pending_from_ = 0;
    std::vector<uint8_t> pending_, written_;
    Dac pending_dac_{}, written_dac_{}, global_dac_{};
    uint64_t images_ = 0;
};

}  // namespace host

#endif
