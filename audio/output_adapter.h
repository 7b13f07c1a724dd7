// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A sound output for players, on any back end: streams what a render
// callback writes through an AudioBackend and counts what was rendered and
// played, so that a front end can follow playback. It knows nothing of what
// renders: a song of the library, or a player's own controller.
//
// The counters below change on the back end's thread: read them under
// lock(), which keeps refills (and so the callback) out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_backend.h"

namespace zpm {

class OutputAdapter {
public:
    explicit OutputAdapter(std::unique_ptr<AudioBackend> backend);
    virtual ~OutputAdapter();
    OutputAdapter(const OutputAdapter&) = delete;
    OutputAdapter& operator=(const OutputAdapter&) = delete;

    // Starts streaming what callback(userdata, ...) renders, on the back
    // end's thread; the counters start again from 0.
    bool open(SoundCallback callback, void* userdata);
    void close();
    void set_volume(float volume);

    bool is_open() const { return backend_->is_open(); }
    // Why the last open failed: the device and the system's reason.
    const std::string& error() const { return backend_->error(); }
    const std::string& device_name() const { return backend_->device_name(); }

    void lock() { backend_->lock(); }
    void unlock() { backend_->unlock(); }
    void kick() { backend_->kick(); }

    // Frames the callback has rendered since the output opened.
    int64_t frames_rendered() const { return frames_rendered_; }
    // Frames of rendered audio the device has played since the output
    // opened: what the listener has heard so far.
    int64_t frames_played() { return backend_->frames_played(); }

private:
    static void render(void* self, float* buffer, int32_t frames);

    std::unique_ptr<AudioBackend> backend_;
    SoundCallback callback_ = nullptr;
    void* userdata_ = nullptr;
    int64_t frames_rendered_ = 0;
};

}  // namespace zpm
