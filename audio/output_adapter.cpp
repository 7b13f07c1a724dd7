// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "audio/output_adapter.h"

namespace zpm {

OutputAdapter::OutputAdapter(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}

OutputAdapter::~OutputAdapter() { backend_->close(); }

// Closing first stops the previous stream's callback, so the callback and userdata are never
// swapped while a refill runs; the rendered count then starts again from 0.
bool OutputAdapter::open(SoundCallback callback, void* userdata) {
    backend_->close();
    callback_ = callback;
    userdata_ = userdata;
    frames_rendered_ = 0;
    // The back end calls render with this adapter rather than the caller's callback, so each
    // refill is counted before the caller sees it.
    return backend_->open(render, this);
}

void OutputAdapter::close() { backend_->close(); }

void OutputAdapter::set_volume(float volume) { backend_->set_volume(volume); }

void OutputAdapter::render(void* self, float* buffer, int32_t frames) {
    auto& out = *static_cast<OutputAdapter*>(self);
    out.callback_(out.userdata_, buffer, frames);
    // This runs on the back end's thread; readers take lock() to get a consistent count.
    out.frames_rendered_ += frames;
}

}  // namespace zpm
