// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/batch_scheduler.h"

#include <chrono>
#include <thread>

#include "synth/numerics.h"
#include "synth/synth.h"

namespace zpm {

void batch_scheduler_init(SynthInstance& s) {
    for (int v = 0; v < kVoiceCount; ++v) s.batch.voice_part[v] = -1;
}

namespace {

// Whether an oscillator of a channel's voices may read the auxiliary buses
// before the next event: its mode, modulated as the frames will modulate
// it, by sources that stay until an event (the drum kit's note, say).
bool oscillator_may_hear_aux(const SynthInstance& s, int c, const DecodedPatch& patch, int osc) {
    auto hears_aux = [](float value) {
        const int mode = to_int(value) & 7;
        return mode == kOscAuxA || mode == kOscAuxB;
    };
    const int mode_param = kOscParamStart[osc];
    switch (patch.osc_mode_modulation[osc]) {
    case ModeModulation::none: return hears_aux(patch.values[mode_param]);
    case ModeModulation::moving: return true;
    case ModeModulation::steady: break;
    }
    const ModStep* steps = patch.voice_steps();
    for (int v = 0; v < kVoiceCount; ++v) {
        if (s.alloc.voice_channel[v] != c) continue;
        float value = patch.values[mode_param];
        for (int k = 0; k < patch.voice_count; ++k)
            if (steps[k].destination == mode_param)
                add_mod(value, mod_source(s, c, v, steps[k].source), steps[k].factor);
        if (hears_aux(value)) return true;
    }
    return false;
}

// Whether nothing a channel hears can come from another channel before the
// next event: no auxiliary receive, and no oscillator reading the buses.
bool channel_stands_alone(const SynthInstance& s, int c) {
    const DecodedPatch& patch = synth_channel_patch(s, c);
    if (patch.receives_aux) return false;
    for (int osc = 0; osc < 3; ++osc)
        if (oscillator_may_hear_aux(s, c, patch, osc)) return false;
    return true;
}

// The other channel whose voice moves this channel's own parameters from
// frame to frame (through its envelopes or LFOs), or -1. The two must render
// on one thread, frame by frame together.
int channel_followed(const SynthInstance& s, int c) {
    const int d = s.alloc.voice_channel[s.alloc.last_voice[c]];
    if (d < 0 || d == c) return -1;
    return synth_channel_patch(s, c).channel_follows_voice ? d : -1;
}

int group_of(int* group, int c) {
    while (group[c] != c) c = group[c] = group[group[c]];
    return c;
}

// Work of the mix, in the units of plan_batch's loads (a voice is one): the
// caller's part of a batch mixes each frame as the parts finish it, so it
// takes that much less of the channels.
constexpr int kMixLoad = 16;

// Chooses the channels to render ahead and their parts, whose loads come
// out about even; returns the number of parts. Channels that follow one
// another go together, and stay out of the batch with any of them that
// cannot go ahead.
int plan_batch(SynthInstance& s, int most_parts) {
    int group[kChannelCount];
    for (int c = 0; c < kChannelCount; ++c) group[c] = c;
    for (int c = 0; c < kChannelCount; ++c) {
        const int d = channel_followed(s, c);
        if (d >= 0) group[group_of(group, c)] = group_of(group, d);
    }
    bool alone[kChannelCount];
    int load[kChannelCount] = {};
    for (int c = 0; c < kChannelCount; ++c) alone[c] = true;
    for (int c = 0; c < kChannelCount; ++c) {
        const int root = group_of(group, c);
        if (!channel_stands_alone(s, c)) alone[root] = false;
        load[root] += 2 + (c == kSpeechChannel ? 4 : 0);
    }
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.alloc.voice_channel[v] >= 0) load[group_of(group, s.alloc.voice_channel[v])] += 1;

    int groups = 0;
    int part_load[kChannelCount] = {kMixLoad};
    for (int c = 0; c < kChannelCount; ++c) {
        if (group[c] != c) continue;
        if (alone[c]) ++groups;
        else part_load[0] += load[c];   // mixed frame by frame by the caller
    }
    const int parts = groups < most_parts ? groups : most_parts;
    if (parts < 2) return parts;
    int part_of_group[kChannelCount];
    for (int c = 0; c < kChannelCount; ++c) {
        if (group[c] != c || !alone[c]) continue;
        int best = 0;
        for (int k = 1; k < parts; ++k)
            if (part_load[k] < part_load[best]) best = k;
        part_of_group[c] = best;
        part_load[best] += load[c];
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const int root = group_of(group, c);
        s.batch.channel_batched[c] = alone[root];
        s.batch.channel_part[c] = alone[root] ? part_of_group[root] : -1;
    }
    for (int v = 0; v < kVoiceCount; ++v) {
        const int c = s.alloc.voice_channel[v];
        s.batch.voice_part[v] = c >= 0 && s.batch.channel_batched[c] ? s.batch.channel_part[c] : -1;
    }
    return parts;
}

constexpr int kSpinsBeforeYield = 4096;

bool batch_frame_ready(const SynthInstance& s, int frame) {
    for (int k = 1; k < s.batch.parts; ++k)
        if (s.batch.progress[k].frames.load(std::memory_order_acquire) <= frame) return false;
    return true;
}

void mix_batch_frame(SynthInstance& s) {
    const int f = s.batch.mixed++;
    frame_prepare(s);
    frame_render(s, f);
    std::memcpy(s.batch.mix[f], s.frame.mix_buffer, sizeof(float) * 2 * s.rc.frame_length);
}

// One part of a batch: its channels' frames one after another, each frame
// prepared and rendered as the mix would have it. The caller's part (0)
// mixes the frames that every part has finished as it goes.
void render_batch_part(SynthInstance& s, int part) {
    const int n = s.rc.frame_length;
    int voices[kVoiceCount], channels[kChannelCount];
    int voice_count = 0, channel_count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.batch.voice_part[v] == part) voices[voice_count++] = v;
    for (int c = 0; c < kChannelCount; ++c)
        if (s.batch.channel_batched[c] && s.batch.channel_part[c] == part) channels[channel_count++] = c;
    const bool speech = s.batch.channel_batched[kSpeechChannel] && s.batch.channel_part[kSpeechChannel] == part;
    for (int f = 0; f < s.batch.frames; ++f) {
        for (int k = 0; k < voice_count; ++k)
            if (s.alloc.voice_channel[voices[k]] >= 0) prepare_voice(s, voices[k]);
        for (int k = 0; k < channel_count; ++k) {
            const int c = channels[k];
            refresh_channel_params(s, c);
            s.frame.channel_frame[c].samples = s.batch.channel_rows[f][c];
            s.batch.ahead[c].sends[f] = s.channels[c].sends;
        }
        if (speech) speech_frame(s.speech);
        render_channels(s, voices, voice_count, channels, channel_count, n);
        for (int k = 0; k < channel_count; ++k)
            s.batch.ahead[channels[k]].has_voice[f] = s.frame.channel_frame[channels[k]].has_voice;
        if (part == 0) {
            while (s.batch.mixed <= f && batch_frame_ready(s, s.batch.mixed)) mix_batch_frame(s);
        } else {
            s.batch.progress[part].frames.store(f + 1, std::memory_order_release);
        }
    }
}

// Hands a batch's channels and voices back to the frame-by-frame mix.
void end_batch(SynthInstance& s) {
    for (int c = 0; c < kChannelCount; ++c) {
        s.batch.channel_batched[c] = false;
        s.frame.channel_frame[c].samples = s.frame.channel_buffers[c];
    }
    for (int v = 0; v < kVoiceCount; ++v) s.batch.voice_part[v] = -1;
    s.batch.frames = s.batch.next = 0;
}

// Threads share the work only where that pays. On a machine whose cores
// are busy with other work, a thread may get too little of its core, and
// the render then waits on it: one thread alone does better. So windows of
// frames alternate between the two ways for a while, each timed against
// the work it held (the voices sounding in its frames), and the faster way
// renders a longer stretch before they are compared again. The bytes are
// the same either way; only the speed differs.
constexpr int kWindowFrames = 32;
constexpr int kCompareWindows = 8;    // half of them each way
constexpr int kChosenWindows = 64;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the next batch goes to the threads; called where a batch may
// start (every frame while none runs).
bool threads_pay(SynthInstance& s) {
    if (s.workers == nullptr || s.workers->threads() < 2) return false;
    ThreadingChoice& t = s.batch.threading;
    if (t.frames >= kWindowFrames || t.start_ns == 0) {
        const int64_t now = steady_ns();
        if (t.windows_left > 0) {   // comparing
            t.seconds[t.threaded] += static_cast<double>(now - t.start_ns) * 1e-9;
            t.loads[t.threaded] += static_cast<double>(t.load);
            if (--t.windows_left > 0) {
                t.threaded = !t.threaded;
            } else {
                // Equal cost per voice keeps the threads: they have the
                // most to give when the machine is quiet.
                t.threaded = t.loads[0] <= 0.0 || t.loads[1] <= 0.0 ||
                             t.seconds[1] / t.loads[1] <= t.seconds[0] / t.loads[0];
                t.windows_left = -kChosenWindows;
            }
        } else if (t.windows_left == 0 || ++t.windows_left == 0) {
            t.windows_left = kCompareWindows;
            t.seconds[0] = t.seconds[1] = t.loads[0] = t.loads[1] = 0.0;
            t.threaded = true;
        }
        t.frames = 0;
        t.load = 0;
        t.start_ns = now;
    }
    return t.threaded;
}

// Counts a mixed frame into the current window, and its voices while the
// two ways are compared.
void count_frame(SynthInstance& s) {
    ThreadingChoice& t = s.batch.threading;
    ++t.frames;
    if (t.windows_left <= 0) return;
    for (int v = 0; v < kVoiceCount; ++v) t.load += s.alloc.voice_channel[v] >= 0;
}

// Renders ahead, and mixes, the frames up to the next event (frames of
// them, kBatchFrames at most) when at least two parts come out; else
// nothing. Only where threads_pay says so.
void start_batch(SynthInstance& s, int frames) {
    if (frames < 2) return;
    s.batch.parts = plan_batch(s, s.workers->threads());   // marks nothing when it returns < 2
    if (s.batch.parts < 2) return;
    s.batch.frames = frames < kBatchFrames ? frames : kBatchFrames;
    s.batch.mixed = 0;
    for (int k = 0; k < s.batch.parts; ++k) s.batch.progress[k].frames.store(0, std::memory_order_relaxed);
    s.workers->start([](void* context, int part) {
        render_batch_part(*static_cast<SynthInstance*>(context), part);
    }, &s, s.batch.parts);
    render_batch_part(s, 0);
    // The frames still to mix wait for parts that threads are rendering, or
    // that no thread has taken yet, which this thread then renders itself.
    // A long wait means a thread is off its core: this one lets it back on.
    for (int idle = 0; s.batch.mixed < s.batch.frames;) {
        if (batch_frame_ready(s, s.batch.mixed)) {
            mix_batch_frame(s);
        } else if (!s.workers->run_one()) {
            if (++idle < kSpinsBeforeYield) cpu_pause();
            else std::this_thread::yield();
        }
    }
    s.workers->wait();
}

}  // namespace

// The next frame of the mix, from a batch when one is under way.
void mix_frame(SynthInstance& s, int frames) {
    if (s.batch.next == s.batch.frames) {
        if (s.batch.frames > 0) end_batch(s);
        if (threads_pay(s)) start_batch(s, frames);
    }
    if (s.workers != nullptr) count_frame(s);
    if (s.batch.next < s.batch.frames) {
        std::memcpy(s.frame.mix_buffer, s.batch.mix[s.batch.next++], sizeof(float) * 2 * s.rc.frame_length);
        return;
    }
    frame_prepare(s);
    frame_render(s, -1);
}

}  // namespace zpm
