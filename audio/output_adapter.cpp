#include "audio/output_adapter.h"

#include <cmath>

namespace zpm {

OutputAdapter::OutputAdapter(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}

OutputAdapter::~OutputAdapter() { backend_->close(); }

bool OutputAdapter::open(RenderCallback callback, void* userdata) {
    backend_->close();
    callback_ = callback;
    userdata_ = userdata;
    frames_rendered_ = 0;
    silent_run_ = 0;
    return backend_->open(render, this);
}

void OutputAdapter::close() { backend_->close(); }

void OutputAdapter::set_volume(float volume) { backend_->set_volume(volume); }

void OutputAdapter::render(void* self, float* buffer, int32_t frames) {
    auto& out = *static_cast<OutputAdapter*>(self);
    out.callback_(out.userdata_, buffer, frames);
    out.frames_rendered_ += frames;
    int64_t silent = out.silent_run_;
    for (int32_t i = 0; i < frames; ++i) {
        const bool quiet = std::fabs(buffer[2 * i]) < kSilenceLevel && std::fabs(buffer[2 * i + 1]) < kSilenceLevel;
        silent = quiet ? silent + 1 : 0;
    }
    out.silent_run_ = silent;
}

}  // namespace zpm
