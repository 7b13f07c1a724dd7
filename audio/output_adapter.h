// The sound output as the song player sees it, on any back end: a
// PlayerOutput that streams the player's render callback through an
// AudioBackend, plus what a front end follows playback by.
//
// The counters below change on the back end's thread: read them under
// lock(), which keeps refills (and so the player's render) out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_backend.h"
#include "player/player.h"

namespace zpm {

class OutputAdapter : public PlayerOutput {
public:
    explicit OutputAdapter(std::unique_ptr<AudioBackend> backend);
    ~OutputAdapter() override;
    OutputAdapter(const OutputAdapter&) = delete;
    OutputAdapter& operator=(const OutputAdapter&) = delete;

    bool open(RenderCallback callback, void* userdata) override;
    void close() override;
    void set_volume(float volume) override;

    bool is_open() const { return backend_->is_open(); }
    // Why the last open failed: the device and the system's reason.
    const std::string& error() const { return backend_->error(); }
    const std::string& device_name() const { return backend_->device_name(); }

    void lock() { backend_->lock(); }
    void unlock() { backend_->unlock(); }
    void kick() { backend_->kick(); }

    // Frames the callback has rendered since the output opened.
    int64_t frames_rendered() const { return frames_rendered_; }
    // Frames at the end of what was rendered that are all below
    // kSilenceLevel on both sides: how long the output has been silent.
    int64_t silent_run() const { return silent_run_; }
    // Frames of rendered audio the device has played since the output
    // opened: what the listener has heard so far.
    int64_t frames_played() { return backend_->frames_played(); }

private:
    static void render(void* self, float* buffer, int32_t frames);

    std::unique_ptr<AudioBackend> backend_;
    RenderCallback callback_ = nullptr;
    void* userdata_ = nullptr;
    int64_t frames_rendered_ = 0;
    int64_t silent_run_ = 0;
};

}  // namespace zpm
