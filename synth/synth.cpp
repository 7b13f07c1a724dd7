#include "synth/synth.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "synth/lanes/lane_kernels.h"
#include "synth/numerics.h"
#include "synth/voice_batch.h"

namespace zpm {

namespace {

constexpr float kVuDecay = 0.9999f;

// Value of a modulation source, read from the source voice as it stands.
float mod_source(const SynthInstance& s, int channel, int voice, uint8_t source) {
    const SynthVoice& v = s.voices[voice];
    switch (source) {
    case kModVelocity: return v.velocity;
    case kModController1: case kModController2: case kModController3: case kModController4:
    case kModController5: case kModController6: case kModController7:
        return static_cast<float>(s.controls[channel].controller[source]);
    case kModAmpEg: return v.amp_eg.output;
    case kModEg2: return v.eg2.output;
    case kModLfo1: return v.lfo[0].output;
    case kModLfo2: return v.lfo[1].output;
    default: return static_cast<float>((v.note - 48) * 2);  // kModNote and up: key tracking
    }
}

// The values of the sources in the set (bit k: source k) for one voice, as
// mod_source gives them, at the source's byte (all notes at kModNote).
// Only those: a channel's last voice may belong to another thread's part
// when its moving sources do not reach the channel.
void read_sources(const SynthInstance& s, int channel, int voice, uint32_t set, float values[kModNote + 1]) {
    for (; set != 0; set &= set - 1) {
        const int k = std::countr_zero(set);
        values[k] = mod_source(s, channel, voice, static_cast<uint8_t>(k));
    }
}

// Whether a[i] and b[i] have the same bits for every i in the set.
bool same_bits(const float* a, const float* b, uint32_t set) {
    for (; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        uint32_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) return false;
    }
    return true;
}

// Adds one modulation entry and clamps at once to 0..128: a result with the
// sign bit set (including -0.0) becomes +0.0.
void add_mod(float& target, float source_value, float factor) {
    const float x = target + source_value * factor;
    // Without branches: the sign bit turns every bit off, and 128 < x
    // (false for NaN, as x > 128 is) takes the bound.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= ~static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    target = 128.0f < y ? 128.0f : y;
}

}  // namespace

void synth_vu_update(float vu[2], int32_t mode, const float* buffer, int n) {
    if (mode == 0) {
        float l = vu[0], r = vu[1];
        for (int i = 0; i < n; ++i) {
            const float al = std::fabs(buffer[2 * i]), ar = std::fabs(buffer[2 * i + 1]);
            if (al > l) l = al;
            l *= kVuDecay;
            if (ar > r) r = ar;
            r *= kVuDecay;
        }
        vu[0] = l;
        vu[1] = r;
    } else {
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < n; ++i) {
            l += buffer[2 * i] * buffer[2 * i];
            r += buffer[2 * i + 1] * buffer[2 * i + 1];
        }
        vu[0] = l / static_cast<float>(n);
        vu[1] = r / static_cast<float>(n);
    }
}

namespace {

void free_voice(SynthInstance& s, int v) { s.voice_channel[v] = -1; }

void prepare_voice(SynthInstance& s, int v) {
    refresh_voice_params(s, v);
    voice_tick(s.voices[v], s.rc);
    if (s.voices[v].amp_eg.state == kEnvOff) free_voice(s, v);
}

// The frame's parameters of the channels not rendered ahead in a batch.
void frame_prepare(SynthInstance& s) {
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.batch_voice_part[v] < 0 && s.voice_channel[v] >= 0) prepare_voice(s, v);
    for (int c = 0; c < kChannelCount; ++c)
        if (!s.channel_batched[c]) refresh_channel_params(s, c);
    if (!s.channel_batched[kSpeechChannel]) speech_frame(s.speech);
}

ChannelBuses channel_buses(SynthInstance& s, float* samples) {
    return {samples, s.mix_buffer, s.reverb_bus, s.delay_bus, s.aux_a_bus, s.aux_b_bus};
}

// Adds a voice rendered ahead into its channel.
void add_voice(const SynthInstance& s, int v, float* channel, int n) {
    const float* add = s.voice_out[v];
    for (int i = 0; i < 2 * n; ++i) channel[i] += add[i];
}

// A channel's frame as the sum of its voices rendered ahead, added in the
// order given to a frame of zeros, as add_voice would: a block of samples
// takes every voice before it is stored, so the frame is written once.
void sum_voices(const SynthInstance& s, const int* voices, int count, float* channel, int n) {
    const float* rows[kVoiceCount];
    for (int k = 0; k < count; ++k) rows[k] = s.voice_out[voices[k]];
    lane_kernels().sum_rows(rows, count, channel, 2 * n);
}

// A value that is not finite sticks in every recursive state it reaches, and
// once summed into the mix it silences every channel for good. No finite
// song comes here: a damaged one loses the frame of the channel that went
// wrong, whose effects, voices and speech filter start again from rest.
void recover_channel(SynthInstance& s, int c, float* buf, int n, const int* voices, int voice_count) {
    for (int k = 0; k < voice_count; ++k)
        if (s.voice_channel[voices[k]] == c) voice_clear_signal(s.voices[voices[k]]);
    channel_clear(s.channels[c]);
    s.channel_applied_valid[c] = false;   // the clear resets parameters too
    if (c == kSpeechChannel) speech_clear_filter(s.speech);
    std::memset(buf, 0, sizeof(float) * 2 * n);
    ++s.recoveries[c];
}

// The same for the global effects, which have only the mix to go on.
void recover_mix(SynthInstance& s, int n) {
    reverb_clear(s.reverb);
    mod_delay_init(s.stereo_delay);
    dc_init(s.output_dc);
    post_filters_clear(s.post);
    compressor_init(s.sum_compressor);
    compressor_set(s.sum_compressor, s.global_params + kSumCompMode);
    std::memset(s.mix_buffer, 0, sizeof(float) * 2 * n);
    ++s.recoveries[kChannelCount];
}

// The meters of channels whose frames passed their check, four channels at
// a time in lanes when they are decaying peaks.
void meter_channels(SynthInstance& s, const int* channels, int count, int n) {
    if (s.vu_mode != 0) {
        for (int k = 0; k < count; ++k) s.channel_frame[channels[k]].vu_in_buffer = true;
        return;
    }
    const LaneKernels& kern = lane_kernels();
    constexpr int kPerCall = kDcGroups * kDcChannels;
    for (int j = 0; j < count; j += kPerCall) {
        const int used = count - j < kPerCall ? count - j : kPerCall;
        const int groups = (used + kDcChannels - 1) / kDcChannels;
        PeakMeterLanes lanes[kDcGroups]{};
        for (PeakMeterLanes& l : lanes) l.decay = kVuDecay;
        const float* bufs[kPerCall];
        for (int k = 0; k < groups * kDcChannels; ++k) {
            const int c = channels[j + (k < used ? k : 0)];
            bufs[k] = s.channel_frame[c].samples;
            lanes[k / kDcChannels].level[2 * (k % kDcChannels)] = s.channel_frame[c].vu[0];
            lanes[k / kDcChannels].level[2 * (k % kDcChannels) + 1] = s.channel_frame[c].vu[1];
        }
        kern.peak_meter(lanes, groups, bufs, n);
        for (int k = 0; k < used; ++k) {
            const int c = channels[j + k];
            s.channel_frame[c].vu[0] = lanes[k / kDcChannels].level[2 * (k % kDcChannels)];
            s.channel_frame[c].vu[1] = lanes[k / kDcChannels].level[2 * (k % kDcChannels) + 1];
            s.channel_frame[c].vu_in_buffer = false;
        }
    }
}

// A channel's frame after its effects: the finiteness check, then the meter.
void check_channel(SynthInstance& s, int c, float* buf, int n, const int* voices, int voice_count) {
    if (!all_finite(buf, 2 * n)) recover_channel(s, c, buf, n, voices, voice_count);
    s.channel_frame[c].vu_in_buffer = s.vu_mode != 0;
    if (s.vu_mode == 0) synth_vu_update(s.channel_frame[c].vu, s.vu_mode, buf, n);
}

// Which voices render in lanes, and which channels (of those not rendered
// in a batch) can be rendered ahead of the channel order.
void plan_frame(SynthInstance& s) {
    int voices[kChannelCount] = {};
    // A batch's channels belong to their threads until it is mixed.
    for (int c = 0; c < kChannelCount; ++c)
        s.channel_ahead[c] = !s.channel_batched[c] && !channel_receives_aux(s.channels[c]);
    for (int v = 0; v < kVoiceCount; ++v) {
        s.voice_ahead[v] = false;
        if (s.batch_voice_part[v] >= 0) continue;
        const int c = s.voice_channel[v];
        if (c < 0) continue;
        s.voice_ahead[v] = !s.scalar_voices && !voice_reads_aux_buses(s.voices[v]);
        ++voices[c];
        if (!s.voice_ahead[v]) s.channel_ahead[c] = false;
    }
    for (int c = 0; c < kChannelCount; ++c)
        if (!s.channel_batched[c]) s.channel_frame[c].has_voice = voices[c] > 0;
}

// Voices side by side, then the effects of the listed channels, which need
// nothing from the others: one part of a batch, or a frame's channels that
// can go ahead of the channel order. Every voice of a listed channel is in
// the list; a listed channel without voices renders nothing, and its meter
// falls to 0.
void render_channels(SynthInstance& s, const int* voices, int voice_count, const int* channels,
                     int channel_count, int n) {
    BatchVoice batch[kVoiceCount];
    int count = 0;
    // Each channel's voices, in the order listed.
    int own[kChannelCount][kVoiceCount];
    int channel_voices[kChannelCount] = {};
    for (int k = 0; k < voice_count; ++k) {
        const int v = voices[k];
        const int c = s.voice_channel[v];
        if (c < 0) continue;
        own[c][channel_voices[c]++] = v;
        batch[count++] = {&s.voices[v], s.voice_work[v], s.voice_work2[v], s.voice_out[v]};
    }
    voice_render_batch(batch, count, s.rc, n);

    int sounding[kChannelCount];
    int sounding_count = 0;
    for (int k = 0; k < channel_count; ++k) {
        const int c = channels[k];
        s.channel_frame[c].has_voice = channel_voices[c] > 0;
        if (channel_voices[c] == 0) {
            s.channel_frame[c].vu[0] = s.channel_frame[c].vu[1] = 0.0f;
            s.channel_frame[c].vu_in_buffer = false;
            continue;
        }
        sounding[sounding_count++] = c;
        float* buf = s.channel_frame[c].samples;
        sum_voices(s, own[c], channel_voices[c], buf, n);
        if (c == kSpeechChannel) speech_render(s.speech, buf, n);
    }
    SynthChannel* units[kChannelCount];
    ChannelBuses buses[kChannelCount];
    for (int k = 0; k < sounding_count; ++k) {
        units[k] = &s.channels[sounding[k]];
        buses[k] = channel_buses(s, s.channel_frame[sounding[k]].samples);
    }
    channel_effects_together(units, buses, sounding_count, s.rc, n);
    for (int k = 0; k < sounding_count; ++k) {
        const int c = sounding[k];
        float* buf = s.channel_frame[c].samples;
        if (!all_finite(buf, 2 * n)) recover_channel(s, c, buf, n, voices, voice_count);
    }
    meter_channels(s, sounding, sounding_count, n);
}

// The frame's voices in lanes, and the effects of its channels that can go
// ahead of the channel order.
void render_ahead(SynthInstance& s, int n) {
    int voices[kVoiceCount];
    int voice_count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.voice_ahead[v]) voices[voice_count++] = v;
    int channels[kChannelCount];
    int channel_count = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (s.channel_ahead[c] && s.channel_frame[c].has_voice) channels[channel_count++] = c;
    render_channels(s, voices, voice_count, channels, channel_count, n);
}

// Mixes a frame: frame is the frame of a batch whose channels were rendered
// ahead, or -1.
void frame_render(SynthInstance& s, int frame) {
    const int n = s.rc.frame_length;
    std::memset(s.mix_buffer, 0, sizeof(float) * 2 * n);
    std::memset(s.reverb_bus, 0, sizeof(float) * n);
    std::memset(s.delay_bus, 0, sizeof(float) * n);
    std::memset(s.aux_a_bus, 0, sizeof(float) * 2 * n);
    std::memset(s.aux_b_bus, 0, sizeof(float) * 2 * n);

    plan_frame(s);
    render_ahead(s, n);
    // The voices not rendered in a batch, which the threads of a batch leave
    // alone.
    int own[kVoiceCount];
    int own_count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.batch_voice_part[v] < 0) own[own_count++] = v;

    // The rest in channel order: channels that hear the auxiliary buses (or
    // have voices that do), and every channel's sends.
    for (int c = 0; c < kChannelCount; ++c) {
        if (s.channel_batched[c]) {
            // What the batch left for this frame; the channel's own record
            // may already be frames further on.
            const ChannelFrame& ahead = s.channel_frame[c];
            if (!ahead.has_voice_ahead[frame]) continue;
            channel_sends(ahead.sends_ahead[frame], channel_buses(s, s.batch_channel[frame][c]), n);
            continue;
        }
        if (!s.channel_frame[c].has_voice) {
            s.channel_frame[c].vu[0] = s.channel_frame[c].vu[1] = 0.0f;
            s.channel_frame[c].vu_in_buffer = false;
            continue;
        }
        const ChannelBuses buses = channel_buses(s, s.channel_frame[c].samples);
        if (!s.channel_ahead[c]) {
            float* buf = s.channel_frame[c].samples;
            std::memset(buf, 0, sizeof(float) * 2 * n);
            if (s.scalar_voices) {
                const VoiceBuffers voice_buffers{s.voice_buffers, s.voice_buffers + kMaxFrameLength, buf,
                                                 s.aux_a_bus, s.aux_b_bus};
                for (int k = 0; k < own_count; ++k)
                    if (s.voice_channel[own[k]] == c) voice_render(s.voices[own[k]], s.rc, voice_buffers, n);
            } else {
                // The voices that hear the buses, side by side now that the
                // channels before this one have sent into them; then every
                // voice of the channel added in its order.
                BatchVoice batch[kVoiceCount];
                int count = 0;
                for (int k = 0; k < own_count; ++k) {
                    const int v = own[k];
                    if (s.voice_channel[v] == c && !s.voice_ahead[v])
                        batch[count++] = {&s.voices[v], s.voice_work[v], s.voice_work2[v], s.voice_out[v]};
                }
                if (count > 0) voice_render_batch(batch, count, s.rc, n, {s.aux_a_bus, s.aux_b_bus});
                for (int k = 0; k < own_count; ++k)
                    if (s.voice_channel[own[k]] == c) add_voice(s, own[k], buf, n);
            }
            if (c == kSpeechChannel) speech_render(s.speech, buf, n);
            if (s.scalar_voices) {
                channel_effects(s.channels[c], s.rc, buses, n);
            } else {
                SynthChannel* const one = &s.channels[c];
                channel_effects_together(&one, &buses, 1, s.rc, n);
            }
            check_channel(s, c, buf, n, own, own_count);
        }
        channel_sends(s.channels[c].sends, buses, n);
    }
    if (s.scalar_voices) {
        reverb_process(s.reverb, s.reverb_bus, s.mix_buffer, n);
        mod_delay_send(s.stereo_delay, s.delay_bus, s.mix_buffer, n);
        dc_render_stereo(s.output_dc, s.rc.dc_coefficient, s.mix_buffer, n);
        post_filters_process(s.post, s.mix_buffer, n);
    } else {
        const LaneKernels& kern = lane_kernels();
        kern.reverb(s.reverb, s.reverb_bus, s.mix_buffer, n);
        kern.stereo_delay(s.stereo_delay, s.delay_bus, s.mix_buffer, n);
        output_filters_process(s.output_dc, s.rc.dc_coefficient, s.post, s.mix_buffer, n);
    }
    compressor_process(s.sum_compressor, s.mix_buffer, n);
    if (!all_finite(s.mix_buffer, 2 * n)) recover_mix(s, n);
    s.main_vu_in_buffer = s.vu_mode != 0;
    if (s.vu_mode == 0) synth_vu_update(s.main_vu, s.vu_mode, s.mix_buffer, n);
}

// --- frames rendered ahead ----------------------------------------------------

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
        if (s.voice_channel[v] != c) continue;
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
    const int d = s.voice_channel[s.last_voice[c]];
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
        if (s.voice_channel[v] >= 0) load[group_of(group, s.voice_channel[v])] += 1;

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
        s.channel_batched[c] = alone[root];
        s.channel_part[c] = alone[root] ? part_of_group[root] : -1;
    }
    for (int v = 0; v < kVoiceCount; ++v) {
        const int c = s.voice_channel[v];
        s.batch_voice_part[v] = c >= 0 && s.channel_batched[c] ? s.channel_part[c] : -1;
    }
    return parts;
}

constexpr int kSpinsBeforeYield = 4096;

bool batch_frame_ready(const SynthInstance& s, int frame) {
    for (int k = 1; k < s.batch_parts; ++k)
        if (s.batch_progress[k].frames.load(std::memory_order_acquire) <= frame) return false;
    return true;
}

void mix_batch_frame(SynthInstance& s) {
    const int f = s.batch_mixed++;
    frame_prepare(s);
    frame_render(s, f);
    std::memcpy(s.batch_mix[f], s.mix_buffer, sizeof(float) * 2 * s.rc.frame_length);
}

// One part of a batch: its channels' frames one after another, each frame
// prepared and rendered as the mix would have it. The caller's part (0)
// mixes the frames that every part has finished as it goes.
void render_batch_part(SynthInstance& s, int part) {
    const int n = s.rc.frame_length;
    int voices[kVoiceCount], channels[kChannelCount];
    int voice_count = 0, channel_count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.batch_voice_part[v] == part) voices[voice_count++] = v;
    for (int c = 0; c < kChannelCount; ++c)
        if (s.channel_batched[c] && s.channel_part[c] == part) channels[channel_count++] = c;
    const bool speech = s.channel_batched[kSpeechChannel] && s.channel_part[kSpeechChannel] == part;
    for (int f = 0; f < s.batch_frames; ++f) {
        for (int k = 0; k < voice_count; ++k)
            if (s.voice_channel[voices[k]] >= 0) prepare_voice(s, voices[k]);
        for (int k = 0; k < channel_count; ++k) {
            const int c = channels[k];
            refresh_channel_params(s, c);
            s.channel_frame[c].samples = s.batch_channel[f][c];
            s.channel_frame[c].sends_ahead[f] = s.channels[c].sends;
        }
        if (speech) speech_frame(s.speech);
        render_channels(s, voices, voice_count, channels, channel_count, n);
        for (int k = 0; k < channel_count; ++k)
            s.channel_frame[channels[k]].has_voice_ahead[f] = s.channel_frame[channels[k]].has_voice;
        if (part == 0) {
            while (s.batch_mixed <= f && batch_frame_ready(s, s.batch_mixed)) mix_batch_frame(s);
        } else {
            s.batch_progress[part].frames.store(f + 1, std::memory_order_release);
        }
    }
}

// Hands a batch's channels and voices back to the frame-by-frame mix.
void end_batch(SynthInstance& s) {
    for (int c = 0; c < kChannelCount; ++c) {
        s.channel_batched[c] = false;
        s.channel_frame[c].samples = s.channel_buffers[c];
    }
    for (int v = 0; v < kVoiceCount; ++v) s.batch_voice_part[v] = -1;
    s.batch_frames = s.batch_next = 0;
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
    if (s.workers == nullptr || s.workers->threads() < 2 || s.scalar_voices) return false;
    ThreadingChoice& t = s.threading;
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
    ThreadingChoice& t = s.threading;
    ++t.frames;
    if (t.windows_left <= 0) return;
    for (int v = 0; v < kVoiceCount; ++v) t.load += s.voice_channel[v] >= 0;
}

// Renders ahead, and mixes, the frames up to the next event (frames of
// them, kBatchFrames at most) when at least two parts come out; else
// nothing. Only where threads_pay says so.
void start_batch(SynthInstance& s, int frames) {
    if (frames < 2) return;
    s.batch_parts = plan_batch(s, s.workers->threads());   // marks nothing when it returns < 2
    if (s.batch_parts < 2) return;
    s.batch_frames = frames < kBatchFrames ? frames : kBatchFrames;
    s.batch_mixed = 0;
    for (int k = 0; k < s.batch_parts; ++k) s.batch_progress[k].frames.store(0, std::memory_order_relaxed);
    s.workers->start([](void* context, int part) {
        render_batch_part(*static_cast<SynthInstance*>(context), part);
    }, &s, s.batch_parts);
    render_batch_part(s, 0);
    // The frames still to mix wait for parts that threads are rendering, or
    // that no thread has taken yet, which this thread then renders itself.
    // A long wait means a thread is off its core: this one lets it back on.
    for (int idle = 0; s.batch_mixed < s.batch_frames;) {
        if (batch_frame_ready(s, s.batch_mixed)) {
            mix_batch_frame(s);
        } else if (!s.workers->run_one()) {
            if (++idle < kSpinsBeforeYield) cpu_pause();
            else std::this_thread::yield();
        }
    }
    s.workers->wait();
}

// The next frame of the mix, from a batch when one is under way.
void mix_frame(SynthInstance& s, int frames) {
    if (s.batch_next == s.batch_frames) {
        if (s.batch_frames > 0) end_batch(s);
        if (threads_pay(s)) start_batch(s, frames);
    }
    if (s.workers != nullptr) count_frame(s);
    if (s.batch_next < s.batch_frames) {
        std::memcpy(s.mix_buffer, s.batch_mix[s.batch_next++], sizeof(float) * 2 * s.rc.frame_length);
        return;
    }
    frame_prepare(s);
    frame_render(s, -1);
}

// --- events -----------------------------------------------------------------

void note_off(SynthInstance& s, int c, int note) {
    if (c == kSpeechChannel) speech_note_off(s.speech);
    for (int v = 0; v < kVoiceCount; ++v) {
        if (s.voice_channel[v] == c && s.voices[v].note == note && s.voices[v].gate == 1) {
            voice_note_off(s.voices[v]);
            return;
        }
    }
}

// Index of the voice with the smallest stamp among those that pass the test,
// or -1. Only stamps strictly below the note counter qualify.
template <typename Pred>
int oldest_voice(const SynthInstance& s, Pred pred) {
    int best = -1;
    uint32_t best_stamp = s.note_counter;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (pred(v) && s.voice_stamp[v] < best_stamp) {
            best = v;
            best_stamp = s.voice_stamp[v];
        }
    }
    return best;
}

int choose_voice(const SynthInstance& s, int c) {
    int limit = synth_channel_patch(s, c).max_poly;
    if (limit == 0) limit = 1;  // a MaxPoly of 0 plays as 1
    int count = 0;
    for (int v = 0; v < kVoiceCount; ++v) count += s.voice_channel[v] == c;

    auto released = [&](int v) { return s.voice_channel[v] >= 0 && s.voices[v].gate == 0; };
    int v = -1;
    if (count < limit) {
        for (int i = 0; i < kVoiceCount && v < 0; ++i)
            if (s.voice_channel[i] < 0) v = i;
        if (v < 0) v = oldest_voice(s, released);
        if (v < 0) v = oldest_voice(s, [](int) { return true; });
        // Only after 2^32 notes can every stamp lie above the counter.
        if (v < 0) v = 0;
    } else {
        auto own = [&](int i) { return s.voice_channel[i] == c; };
        v = oldest_voice(s, [&](int i) { return own(i) && released(i); });
        if (v < 0) v = oldest_voice(s, own);
        for (int i = 0; i < kVoiceCount && v < 0; ++i)
            if (own(i)) v = i;
    }
    return v;
}

void note_on(SynthInstance& s, int c, int note, int velocity) {
    if (c == kSpeechChannel) speech_note_on(s.speech);
    const int v = choose_voice(s, c);
    s.voice_channel[v] = c;
    s.last_voice[c] = v;
    s.voice_stamp[v] = s.note_counter++;
    refresh_voice_params(s, v);
    voice_note_on(s.voices[v], s.rc, note, velocity);
    // A note-on may initialise units (full key sync): set them all next time.
    s.voice_applied_valid[v] = false;
}

void control_change(SynthInstance& s, int c, int controller, int value) {
    if (controller >= 1 && controller <= 7) {
        s.controls[c].controller[controller] = static_cast<uint8_t>(value);
        if (c == kSpeechChannel) speech_control(s.speech, controller, value);
    } else if (controller == 120) {  // all sound off
        for (int v = 0; v < kVoiceCount; ++v) {
            if (s.voice_channel[v] != c) continue;
            voice_init(s.voices[v], s.counter);
            s.voice_applied_valid[v] = false;
            free_voice(s, v);
        }
    } else if (controller >= 123) {  // all notes off
        if (c == kSpeechChannel) speech_note_off(s.speech);
        for (int v = 0; v < kVoiceCount; ++v)
            if (s.voice_channel[v] == c) voice_note_off(s.voices[v]);
    }
}

void program_change(SynthInstance& s, int c, int program) {
    program &= 0x7F;
    if (program != s.controls[c].program) {
        s.controls[c].program = static_cast<uint8_t>(program);
        for (int v = 0; v < kVoiceCount; ++v)
            if (s.voice_channel[v] == c) free_voice(s, v);
        const DecodedPatch* patch = s.patches ? &s.patches->program(static_cast<uint32_t>(program)) : nullptr;
        if (patch != s.channel_patch[c]) {
            s.channel_patch[c] = patch;
            s.channel_patch_generation[c] += kChannelCount;
        }
    }
    for (int k = 1; k <= 6; ++k) s.controls[c].controller[k] = 0;
}

}  // namespace

const DecodedPatch& synth_channel_patch(const SynthInstance& s, int channel) {
    return *s.channel_patch[channel];
}

void refresh_voice_params(SynthInstance& s, int voice) {
    const int c = s.voice_channel[voice];
    const DecodedPatch& patch = synth_channel_patch(s, c);
    SynthVoice& v = s.voices[voice];
    float sources[kModNote + 1] = {};
    read_sources(s, c, voice, patch.voice_sources, sources);
    const uint32_t generation = s.channel_patch_generation[c];
    // The plain path sets every unit each time, as the lanes' reference.
    const bool applied = s.voice_applied_valid[voice] && !s.scalar_voices &&
                         s.voice_applied_generation[voice] == generation && s.voice_applied_note[voice] == v.note;
    // From the same values, note and sources the parameters come out as they
    // were applied last time, and setting them again would change nothing.
    if (applied && same_bits(sources, s.voice_applied_sources[voice], patch.voice_sources)) return;

    float* p = s.voice_params[voice];
    std::memcpy(p, patch.values, sizeof(float) * kVoiceParamCount);
    uint64_t moved = 0;   // the parameters modulation moves from their stored values
    for (int k = 0; k < patch.voice_count; ++k) {
        const ModStep& m = patch.voice_steps()[k];
        add_mod(p[m.destination], sources[m.source], m.factor);
        moved |= uint64_t{1} << m.destination;
    }
    if (s.voice_applied_valid[voice] && !s.scalar_voices) {
        const uint64_t may_differ = s.voice_applied_generation[voice] == generation ? moved : kAllVoiceParams;
        voice_update(v, s.rc, p, s.voice_applied[voice], may_differ, v.note != s.voice_applied_note[voice]);
    } else {
        voice_set(v, s.rc, p);
    }
    std::memcpy(s.voice_applied[voice], p, sizeof(float) * kVoiceParamCount);
    std::memcpy(s.voice_applied_sources[voice], sources, sizeof sources);
    // Written only when they change: neighbouring voices share their lines.
    if (s.voice_applied_note[voice] != v.note) s.voice_applied_note[voice] = v.note;
    if (s.voice_applied_generation[voice] != generation) s.voice_applied_generation[voice] = generation;
    if (!s.voice_applied_valid[voice]) s.voice_applied_valid[voice] = true;
}

void refresh_channel_params(SynthInstance& s, int channel) {
    const DecodedPatch& patch = synth_channel_patch(s, channel);
    float sources[kModNote + 1] = {};
    read_sources(s, channel, s.last_voice[channel], patch.channel_sources, sources);
    const uint32_t generation = s.channel_patch_generation[channel];
    // As for the voices: the same values and sources give the parameters
    // the channel already has, except on the plain path.
    if (s.channel_applied_valid[channel] && !s.scalar_voices && s.channel_applied_generation[channel] == generation &&
        same_bits(sources, s.channel_applied_sources[channel], patch.channel_sources))
        return;
    float* p = s.channel_params[channel];
    std::memcpy(p, patch.values + kChannelParamBase, sizeof(float) * kChannelParamCount);
    for (int k = 0; k < patch.channel_count; ++k) {
        const ModStep& m = patch.channel_steps()[k];
        add_mod(p[m.destination - kChannelParamBase], sources[m.source], m.factor);
    }
    channel_set_params(s.channels[channel], s.rc, p);
    std::memcpy(s.channel_applied_sources[channel], sources, sizeof sources);
    // Written only when they change: neighbouring channels share their lines.
    if (s.channel_applied_generation[channel] != generation) s.channel_applied_generation[channel] = generation;
    if (!s.channel_applied_valid[channel]) s.channel_applied_valid[channel] = true;
}

void synth_init(SynthInstance& s, const PatchTable* patches, int32_t sample_rate) {
    const CounterSource counter = s.counter;
    WorkerPool* const workers = s.workers;
    const bool scalar_voices = s.scalar_voices;
    std::memset(static_cast<void*>(&s), 0, sizeof(SynthInstance));
    s.counter = counter;
    s.workers = workers;
    s.scalar_voices = scalar_voices;
    s.sample_rate = sample_rate;
    rate_constants_init(s.rc, sample_rate);
    speech_set_rate(s.speech, sample_rate);
    s.patches = patches;
    for (int v = 0; v < kVoiceCount; ++v) {
        s.voice_channel[v] = -1;
        s.batch_voice_part[v] = -1;
        voice_init(s.voices[v], s.counter);
    }
    for (int c = 0; c < kChannelCount; ++c) {
        s.channel_frame[c].samples = s.channel_buffers[c];
        s.channel_patch[c] = patches != nullptr ? &patches->program(0) : nullptr;
        s.channel_patch_generation[c] = static_cast<uint32_t>(c);
        s.controls[c].controller[7] = 127;
        channel_init(s.channels[c], s.chorus_lines[c][0], s.chorus_lines[c][1]);
    }
    mod_delay_attach(s.stereo_delay, s.stereo_delay_lines[0], s.stereo_delay_lines[1],
                     kStereoDelayLineLength);
    mod_delay_init(s.stereo_delay);
    speech_init(s.speech);
    compressor_init(s.sum_compressor);
    dc_init(s.output_dc);
}

void synth_set_globals(SynthInstance& s, const uint8_t* globals) {
    for (int i = 0; i < kGlobalParamCount; ++i) s.global_params[i] = stored_param(globals[i]);
    const float* g = s.global_params;
    reverb_set(s.reverb, s.rc, g + kReverbTime);
    mod_delay_set(s.stereo_delay, s.rc, g + kDelayVolume);
    compressor_set(s.sum_compressor, g + kSumCompMode);
    post_filters_set(s.post, g + kPostLowCut);
}

void synth_set_speech(SynthInstance& s, const char* const* texts) {
    speech_set_texts(s.speech, texts);
}

void synth_process_events(SynthInstance& s, const uint8_t* p, size_t size) {
    FpModeGuard fp_mode;
    const uint8_t* const end = p + size;
    // Whether the message's data bytes lie within the stream.
    auto has = [&](ptrdiff_t bytes) { return end - p >= bytes; };
    while (p != end) {
        const uint8_t b = *p;
        if (b & 0x80) {
            if (b == kStreamEnd) return;
            s.running_status = b;
            ++p;
        }
        const int status = s.running_status;
        if (status < 0x80) return;
        const int c = status & 0x0F;
        const int kind = status >> 4;
        const int data = kind == 0xC || kind == 0xD ? 1 : 2;
        if (kind != 0xF && !has(data)) return;
        switch (kind) {
        case 0x8: note_off(s, c, p[0]); break;
        case 0x9:
            if (p[1] == 0) note_off(s, c, p[0]);
            else note_on(s, c, p[0], p[1]);
            break;
        case 0xB: control_change(s, c, p[0], p[1]); break;
        case 0xC: program_change(s, c, p[0]); break;
        case 0xA: case 0xD: case 0xE: break;
        default:
            if (status == kStreamReset) {
                synth_init(s, s.patches, s.sample_rate);
            } else if (p != end && *p < 0x80) {
                // A system status carries no data here; a stray data byte
                // after one is skipped rather than read as a message forever.
                ++p;
            }
            continue;
        }
        p += data;
    }
}

void synth_render(SynthInstance& s, float* out, int count, float* right, int add) {
    if (count <= 0) return;
    FpModeGuard fp_mode;
    while (count > 0) {
        if (s.frame_remainder == 0) {
            mix_frame(s, (count + s.rc.frame_length - 1) / s.rc.frame_length);
            s.frame_remainder = s.rc.frame_length;
        }
        const int n = count < s.frame_remainder ? count : s.frame_remainder;
        const float* src = s.mix_buffer + 2 * (s.rc.frame_length - s.frame_remainder);
        if (right == nullptr) {
            if (add) for (int i = 0; i < 2 * n; ++i) out[i] += src[i];
            else std::memcpy(out, src, sizeof(float) * 2 * n);
            out += 2 * n;
        } else {
            for (int i = 0; i < n; ++i) {
                if (add) { out[i] += src[2 * i]; right[i] += src[2 * i + 1]; }
                else { out[i] = src[2 * i]; right[i] = src[2 * i + 1]; }
            }
            out += n;
            right += n;
        }
        count -= n;
        s.frame_remainder -= n;
    }
}

void synth_set_workers(SynthInstance& s, WorkerPool* workers) { s.workers = workers; }

void synth_set_scalar_voices(SynthInstance& s, bool scalar) { s.scalar_voices = scalar; }

void synth_set_vu_mode(SynthInstance& s, int32_t mode) { s.vu_mode = mode; }

void synth_get_channel_vu(const SynthInstance& s, int channel, float* left, float* right) {
    float vu[2] = {s.channel_frame[channel].vu[0], s.channel_frame[channel].vu[1]};
    if (s.channel_frame[channel].vu_in_buffer) synth_vu_update(vu, 1, s.channel_frame[channel].samples, s.rc.frame_length);
    *left = vu[0];
    *right = vu[1];
}

void synth_get_main_vu(const SynthInstance& s, float* left, float* right) {
    float vu[2] = {s.main_vu[0], s.main_vu[1]};
    if (s.main_vu_in_buffer) synth_vu_update(vu, 1, s.mix_buffer, s.rc.frame_length);
    *left = vu[0];
    *right = vu[1];
}

uint32_t synth_recoveries(const SynthInstance& s) {
    uint32_t total = 0;
    for (uint32_t r : s.recoveries) total += r;
    return total;
}

void synth_get_voice_counts(const SynthInstance& s, uint32_t counts[17]) {
    for (int c = 0; c < 17; ++c) counts[c] = 0;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (s.voice_channel[v] < 0) continue;
        ++counts[s.voice_channel[v]];
        ++counts[16];
    }
}

void synth_get_programs(const SynthInstance& s, uint32_t programs[16]) {
    for (int c = 0; c < kChannelCount; ++c) programs[c] = s.controls[c].program;
}

}  // namespace zpm
