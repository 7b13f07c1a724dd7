// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The render threads: with worker threads, the channels that depend on no
// other channel render the frames up to the next event (a batch) ahead of
// the rest, each part of them on its own thread, frame after frame; the
// caller's thread renders part 0 and mixes each frame once every part has
// rendered it. Threads share the work only while that pays. Part of the
// synthesizer (synth.h); this is the record it owns there.
#pragma once

#include <atomic>
#include <cstdint>

#include "synth/channel.h"
#include "synth/engine_counts.h"

namespace zpm {

struct SynthInstance;

// Whether the worker threads render batches or the caller's thread renders
// alone, chosen by the time each way takes; see threads_pay.
struct ThreadingChoice {
    bool threaded;              // in the current window
    int32_t windows_left;       // of the comparison (> 0) or of the choice (< 0)
    int32_t frames;             // frames of the current window
    int64_t load;               // sounding voices summed over its frames
    int64_t start_ns;           // when it began, on the steady clock
    double seconds[2], loads[2];  // the comparison so far: alone, threaded
};

// How many frames of a batch a part has rendered, on a line of its own.
struct alignas(kCacheLine) PartProgress {
    std::atomic<int32_t> frames;
};

// Each frame of a batch: whether a channel sounded, and its sends; on a
// line of its own, since its part's thread writes it frame by frame.
struct alignas(kCacheLine) ChannelAhead {
    bool has_voice[kBatchFrames];
    ChannelSends sends[kBatchFrames];
};

struct BatchSchedule {
    // channel_part and voice_part name the part whose thread owns a channel
    // or a voice for the batch (-1: the mix's).
    bool channel_batched[kChannelCount];
    int32_t channel_part[kChannelCount];
    int32_t voice_part[kVoiceCount];
    int32_t parts;
    int32_t frames;   // frames in the batch
    int32_t mixed;    // frames of it mixed
    int32_t next;     // the next mixed frame to hand out
    PartProgress progress[kChannelCount];
    ChannelAhead ahead[kChannelCount];
    ThreadingChoice threading;
    alignas(kCacheLine) float channel_rows[kBatchFrames][kChannelCount][2 * kMaxFrameLength];
    float mix[kBatchFrames][2 * kMaxFrameLength];
};

// The record after the instance was zeroed: no batch, every voice the mix's.
void batch_scheduler_init(SynthInstance& s);
// The next frame of the mix into mix_buffer, from a batch when one is under
// way; frames is how many frames follow before the next event may come.
void mix_frame(SynthInstance& s, int frames);

}  // namespace zpm
