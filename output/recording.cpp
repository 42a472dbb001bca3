// recording.cpp -- which refreshes a recording takes, and the thread that
// writes them.

#include "output/recording.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>


namespace host {

namespace {

// A stand-in for a slow encoder, for the tests and the benchmarks:
// GLORIVANT_TEST_PICTURE_MS=N makes encoding each image or frame take N ms
// longer (slow_down).
uint64_t slow_picture_ns()
{
    const char *ms = std::getenv("GLORIVANT_TEST_PICTURE_MS");
    if (ms == nullptr || *ms == 0)
        return 0;
    char *end = nullptr;
    unsigned long value = std::strtoul(ms, &end, 10);
    return *end == 0 && value <= 60000 ? uint64_t(value) * 1000000 : 0;
}

}  // namespace

Recording::Recording() : slow_ns_(slow_picture_ns()) {}

// A recording's own destructor stops the thread first (finish_pictures);
// this is the last resort, which writes nothing more.
Recording::~Recording()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            owed_.clear();
            stopping_ = true;
        }
        taken_.notify_all();
        thread_.join();
    }
}

void Recording::refresh(Machine &pc, uint64_t elapsed)
{
    machine_ = &pc;
    int64_t frame = clock_.presenting();
    if (!graphics_ || frame < first_ || frame > last_)
        return;
    now_ = started_ ? now_ + elapsed : 0;
    started_ = true;
    take(pc);
}

void Recording::mode_change(Machine &pc, VideoMode from, VideoMode to)
{
    machine_ = &pc;
    int64_t frame = clock_.presenting();
    if (from == VideoMode::Vbe101 && frame >= first_ && frame <= last_) {
        // What the program presented last, as the next refresh would have
        // shown it.
        now_ = started_ ? now_ + 1 : 0;
        started_ = true;
        take(pc);
    }
    graphics_ = to == VideoMode::Vbe101;
    clock_.mode_change(to);
}

// On the program's thread: the picture copied and handed to the thread
// (started with the first one).
void Recording::take(Machine &pc)
{
    check_gave_up();
    if (ended_)
        return;
    if (!thread_.joinable() && !threadless_) {
        try {
            thread_ = std::thread(&Recording::work, this);
        } catch (const std::exception &) {  // std::system_error, std::bad_alloc
            threadless_ = true;             // no thread to be had (a limit on them, or on memory)
        }
    }
    if (threadless_) {
        Picture picture{{pc.vram(), pc.vram() + SCREEN_BYTES}, pc.dac(), now_};
        write(picture);
        check_gave_up();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    while (owed_.size() >= PICTURES_OWED) {
        // The machine held the program for as long as the recording was
        // behind, unless the run is ending: then it ends here, owing no
        // more. (An observer between the machine and the recording that
        // does not pass behind() on gets it held here.)
        if (pc.quit_requested()) {
            ended_ = true;
            return;
        }
        written_.wait(lock);
    }
    std::vector<uint8_t> pixels;
    if (!spare_.empty()) {
        pixels = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    const uint8_t *vram = pc.vram();
    pixels.assign(vram, vram + SCREEN_BYTES);
    lock.lock();
    owed_.push_back({std::move(pixels), pc.dac(), now_});
    lock.unlock();
    taken_.notify_one();
}

bool Recording::behind(Machine &, uint64_t wait_ns)
{
    check_gave_up();
    if (!thread_.joinable())
        return false;
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    return !written_.wait_for(lock, std::chrono::nanoseconds(wait_ns),
                              [this] { return owed_.size() < PICTURES_OWED || failure_; });
}

void Recording::write(Picture &picture)
{
    shown(picture.pixels.data(), picture.dac, picture.at);
}

void Recording::slow_down() const
{
    if (slow_ns_)
        std::this_thread::sleep_for(std::chrono::nanoseconds(slow_ns_));
}

// The recording's thread: the pictures in the order taken. What it throws
// (memory short) is thrown again on the program's thread, and nothing more
// is written.
void Recording::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    bool broken = false;
    for (;;) {
        taken_.wait(lock, [this] { return stopping_ || (!owed_.empty() && !paused_); });
        if (owed_.empty())
            return;
        Picture picture = std::move(owed_.front());
        owed_.pop_front();
        lock.unlock();
        std::exception_ptr thrown;
        if (!broken) {
            try {
                write(picture);
            } catch (...) {
                thrown = std::current_exception();
                broken = true;
            }
        }
        lock.lock();
        if (thrown)
            failure_ = thrown;
        try {
            spare_.push_back(std::move(picture.pixels));
        } catch (const std::bad_alloc &) {
            // not kept: the next picture gets a buffer of its own
        }
        written_.notify_all();
    }
}

void Recording::quitting(Machine &)
{
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void Recording::finish_pictures(bool write)
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!write)
                owed_.clear();
            stopping_ = true;
            paused_ = false;
        }
        taken_.notify_all();
        thread_.join();
        stopping_ = false;
    }
    if (write && failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Recording::give_up()
{
    std::lock_guard<std::mutex> lock(mutex_);
    gave_up_ = true;
}

// A write that failed on the recording's thread asks the run to end, on
// the program's.
void Recording::check_gave_up()
{
    bool asked;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asked = std::exchange(gave_up_, false);
    }
    if (asked && machine_)
        machine_->request_quit();
}

}  // namespace host
