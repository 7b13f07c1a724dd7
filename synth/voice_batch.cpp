// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/voice_batch.h"

#include <cstring>

#include "synth/engine_counts.h"
#include "synth/lanes/lane_kernels.h"

namespace zpm {

namespace {

// One filter run over a mono signal; in and out may be the same buffer.
struct FilterJob {
    VoiceFilter* filter;
    const float* in;
    float* out;
};

// Jobs are gathered and filtered by family, up to sixteen to a kernel call.
// A voice with parallel routing runs both its filters in the first pass, so
// a pass can hold two jobs of one family for every voice.
struct FilterJobs {
    FilterJob svf[2 * kVoiceCount];
    FilterJob ladder[2 * kVoiceCount];
    int svf_count = 0, ladder_count = 0;

    void add(VoiceFilter& f, const float* in, float* out, int n) {
        const int family = f.mode & 7;
        if (family == kVcfOff) {
            if (in != out) std::memcpy(out, in, sizeof(float) * n);
        } else if (family < kVcfMoogL) {
            svf[svf_count++] = {&f, in, out};
        } else {
            ladder[ladder_count++] = {&f, in, out};
        }
    }
};

// Jobs, voices and oscillators go to the kernels this many at a time.
constexpr int kBatchLanes = kMaxGroups * kLanes;

// The groups that hold count lanes.
int groups_for(int count) { return (count + kLanes - 1) / kLanes; }

// Rows for a kernel call: each job's own, and for the lanes without a job
// the first job's input and a row of scratch for the results.
struct Rows {
    const float* in[kBatchLanes];
    float* out[kBatchLanes];

    Rows(const FilterJob* jobs, int count, float* unused) {
        for (int k = 0; k < kBatchLanes; ++k) {
            in[k] = k < count ? jobs[k].in : jobs[0].in;
            out[k] = k < count ? jobs[k].out : unused;
        }
    }
};

void run_svf(const LaneKernels& kern, const FilterJob* jobs, int count, float* unused, int n) {
    SvfLanes lanes[kMaxGroups]{};
    for (int k = 0; k < count; ++k) svf_pack(*jobs[k].filter, lanes[k / kLanes], k % kLanes);
    // Lanes without a job pick as their group's first, so that a group
    // whose jobs all pick one output forms only that one.
    for (int k = count; k < groups_for(count) * kLanes; ++k)
        lanes[k / kLanes].pick[k % kLanes] = lanes[k / kLanes].pick[0];
    const Rows rows(jobs, count, unused);
    kern.svf(lanes, groups_for(count), rows.in, rows.out, n);
    for (int k = 0; k < count; ++k) svf_unpack(*jobs[k].filter, lanes[k / kLanes], k % kLanes);
}

void run_ladder(const LaneKernels& kern, const FilterJob* jobs, int count, float* unused, int n) {
    LadderLanes lanes[kMaxGroups]{};
    for (int k = 0; k < count; ++k) ladder_pack(*jobs[k].filter, lanes[k / kLanes], k % kLanes);
    const Rows rows(jobs, count, unused);
    kern.ladder(lanes, groups_for(count), rows.in, rows.out, n);
    for (int k = 0; k < count; ++k) ladder_unpack(*jobs[k].filter, lanes[k / kLanes], k % kLanes);
}

// Runs every job of a pass. Within a pass no job reads what another writes,
// so the state-variable filters go in order of the output they pick: the
// groups of lanes then mostly pick one.
void run_jobs(const LaneKernels& kern, FilterJobs& jobs, float* unused, int n) {
    auto pick = [](const FilterJob& j) { return j.filter->mode & 7; };
    for (int k = 1; k < jobs.svf_count; ++k) {   // few jobs, mostly in order already
        const FilterJob job = jobs.svf[k];
        int j = k;
        for (; j > 0 && pick(jobs.svf[j - 1]) > pick(job); --j) jobs.svf[j] = jobs.svf[j - 1];
        jobs.svf[j] = job;
    }
    constexpr int kSvfLanes = kSvfMaxGroups * kLanes;
    for (int j = 0; j < jobs.svf_count; j += kSvfLanes) {
        const int count = jobs.svf_count - j < kSvfLanes ? jobs.svf_count - j : kSvfLanes;
        run_svf(kern, jobs.svf + j, count, unused, n);
    }
    for (int j = 0; j < jobs.ladder_count; j += kBatchLanes) {
        const int count = jobs.ladder_count - j < kBatchLanes ? jobs.ladder_count - j : kBatchLanes;
        run_ladder(kern, jobs.ladder + j, count, unused, n);
    }
}

void run_voice_out(const LaneKernels& kern, const RateConstants& rc, const BatchVoice* voices,
                   int count, float* unused, int n) {
    VoiceOutLanes lanes[kMaxGroups]{};
    const float* in[kBatchLanes];
    float* out[kBatchLanes];
    for (int k = 0; k < kBatchLanes; ++k) {
        in[k] = voices[k < count ? k : 0].work;
        out[k] = k < count ? voices[k].out : unused;
    }
    for (int g = 0; g < kMaxGroups; ++g) lanes[g].coefficient = rc.dc_coefficient;
    for (int k = 0; k < count; ++k) voice_out_pack(*voices[k].voice, lanes[k / kLanes], k % kLanes);
    kern.voice_out(lanes, groups_for(count), in, out, n);
    for (int k = 0; k < count; ++k) voice_out_unpack(*voices[k].voice, lanes[k / kLanes], k % kLanes);
}

// Where a voice's noise oscillator leaves its waveform until the voice's
// buffer takes it: rows of the voice's scratch that are free until the
// filters run (work2, and the output row's 2n floats).
float* noise_row(const BatchVoice& v, int slot, int n) {
    return slot == 0 ? v.work2 : v.out + (slot - 1) * n;
}

void run_noise(const LaneKernels& kern, Oscillator* const* oscs, float* const* rows, int count,
               float* unused, int n) {
    NoiseLanes lanes[kMaxGroups]{};
    for (int k = 0; k < count; ++k) noise_pack(*oscs[k], lanes[k / kLanes], k % kLanes);
    float* out[kBatchLanes];
    for (int k = 0; k < kBatchLanes; ++k) out[k] = k < count ? rows[k] : unused;
    kern.noise(lanes, groups_for(count), out, n);
    for (int k = 0; k < count; ++k) noise_unpack(*oscs[k], lanes[k / kLanes], k % kLanes);
}

// The oscillators of every voice into its work buffer. A noise oscillator's
// filter is a serial recursion, so the noise of eight oscillators runs side
// by side first; the other waveforms are computed eight samples at a time.
// Then each voice meets its oscillators in their order, as osc_render does.
void render_oscillators(const LaneKernels& kern, const BatchVoice* voices, int count, float* unused, int n,
                        AuxBuses aux) {
    Oscillator* noise_oscs[3 * kVoiceCount];
    float* noise_rows[3 * kVoiceCount];
    int noises = 0;
    for (int k = 0; k < count; ++k) {
        for (int slot = 0; slot < 3; ++slot) {
            Oscillator& o = voices[k].voice->osc[slot];
            if ((o.mode & 7) != kOscNoise) continue;
            noise_oscs[noises] = &o;
            noise_rows[noises] = noise_row(voices[k], slot, n);
            ++noises;
        }
    }
    for (int j = 0; j < noises; j += kBatchLanes) {
        const int c = noises - j < kBatchLanes ? noises - j : kBatchLanes;
        run_noise(kern, noise_oscs + j, noise_rows + j, c, unused, n);
    }

    for (int k = 0; k < count; ++k) {
        float* buf = voices[k].work;
        std::memset(buf, 0, sizeof(float) * n);
        for (int slot = 0; slot < 3; ++slot) {
            Oscillator& o = voices[k].voice->osc[slot];
            if ((o.mode & 7) == kOscNoise) {
                const float* w = noise_row(voices[k], slot, n);
                if (o.ring & 1) for (int i = 0; i < n; ++i) buf[i] = w[i] * buf[i];
                else for (int i = 0; i < n; ++i) buf[i] = w[i] + buf[i];
            } else if (osc_wave_in_blocks(o)) {
                kern.osc(o, buf, n);
            } else {
                osc_render(o, buf, n, aux.a, aux.b);
            }
        }
    }
}

// The plain path's passes: each voice's units on their own.
void plain_oscillators(const BatchVoice* voices, int count, float*, int n, AuxBuses aux) {
    for (int k = 0; k < count; ++k) {
        float* buf = voices[k].work;
        std::memset(buf, 0, sizeof(float) * n);
        for (Oscillator& o : voices[k].voice->osc) osc_render(o, buf, n, aux.a, aux.b);
    }
}

void plain_jobs(FilterJobs& jobs, float*, int n) {
    for (int k = 0; k < jobs.svf_count; ++k) vcf_render(*jobs.svf[k].filter, jobs.svf[k].in, jobs.svf[k].out, n);
    for (int k = 0; k < jobs.ladder_count; ++k)
        vcf_render(*jobs.ladder[k].filter, jobs.ladder[k].in, jobs.ladder[k].out, n);
}

void plain_distortion(Distortion& d, float* work, FilterJobs&, int n) { dist_render_mono(d, work, work, n); }

void plain_voice_out(const RateConstants& rc, const BatchVoice* voices, int count, float*, int n) {
    for (int k = 0; k < count; ++k) {
        SynthVoice& v = *voices[k].voice;
        const float* in = voices[k].work;
        float* out = voices[k].out;
        float li = v.dc.last_input, lo = v.dc.last_output, amp = v.amp;
        for (int i = 0; i < n; ++i)
            voice_out_step(in[i], rc.dc_coefficient, li, lo, amp, v.amp_step, v.left_gain, v.right_gain,
                           out[2 * i], out[2 * i + 1]);
        v.dc.last_input = li;
        v.dc.last_output = lo;
        v.amp = amp;
    }
}

bool is_filter_mode(int32_t dist_mode) { return dist_mode >= kDistLowPass && dist_mode <= kDistMoogLow; }

// The lanes' passes, up to kBatchLanes at a time.
void lane_oscillators(const BatchVoice* voices, int count, float* unused, int n, AuxBuses aux) {
    render_oscillators(lane_kernels(), voices, count, unused, n, aux);
}

void lane_jobs(FilterJobs& jobs, float* unused, int n) { run_jobs(lane_kernels(), jobs, unused, n); }

// A distortion in a filter mode joins the pass's filter jobs.
void lane_distortion(Distortion& d, float* work, FilterJobs& jobs, int n) {
    if (is_filter_mode(d.mode)) {
        d.filter_left.stride = 1;
        jobs.add(d.filter_left, work, work, n);
    } else if (d.mode == kDistOverdrive) {
        lane_kernels().overdrive(d, work, work, n);
    } else {
        dist_render_mono(d, work, work, n);
    }
}

void lane_voice_out(const RateConstants& rc, const BatchVoice* voices, int count, float* unused, int n) {
    const LaneKernels& kern = lane_kernels();
    for (int j = 0; j < count; j += kBatchLanes) {
        const int c = count - j < kBatchLanes ? count - j : kBatchLanes;
        run_voice_out(kern, rc, voices + j, c, unused, n);
    }
}

}  // namespace

// The passes of a batch, over many voices at once (unused: a row for the
// results of lanes without a voice).
struct VoiceKernels {
    void (*oscillators)(const BatchVoice* voices, int count, float* unused, int n, AuxBuses aux);
    void (*filters)(FilterJobs& jobs, float* unused, int n);
    // A voice's distortion, run now or added to the pass's jobs.
    void (*distortion)(Distortion& d, float* work, FilterJobs& jobs, int n);
    void (*voice_out)(const RateConstants& rc, const BatchVoice* voices, int count, float* unused, int n);
};

const VoiceKernels kVoiceLanes{lane_oscillators, lane_jobs, lane_distortion, lane_voice_out};
const VoiceKernels kVoicePlain{plain_oscillators, plain_jobs, plain_distortion, plain_voice_out};

bool voice_reads_aux_buses(const SynthVoice& v) {
    for (const Oscillator& o : v.osc) {
        const int mode = o.mode & 7;
        if (mode == kOscAuxA || mode == kOscAuxB) return true;
    }
    return false;
}

void voice_render_batch(const BatchVoice* voices, int count, const RateConstants& rc, int n,
                        const VoiceKernels& kern, AuxBuses aux) {
    // Results of the lanes without a voice (a stereo row's worth).
    alignas(32) float unused[2 * kMaxFrameLength];
    kern.oscillators(voices, count, unused, n, aux);

    // First filters. A parallel voice's VCF 1 reads the oscillators too, so
    // VCF 2 writes work2 and VCF 1 writes the output row, free until the end.
    FilterJobs first;
    for (int k = 0; k < count; ++k) {
        SynthVoice& v = *voices[k].voice;
        float* buf = voices[k].work;
        if ((v.routing & 0xFF) == 2) {
            first.add(v.vcf[1], buf, voices[k].work2, n);
            first.add(v.vcf[0], buf, voices[k].out, n);
        } else {
            first.add(v.vcf[0], buf, buf, n);
        }
    }
    kern.filters(first, unused, n);

    FilterJobs second;
    for (int k = 0; k < count; ++k) {
        SynthVoice& v = *voices[k].voice;
        float* buf = voices[k].work;
        const int routing = v.routing & 0xFF;
        if (routing == 2) {
            const float* a = voices[k].out;
            const float* b = voices[k].work2;
            const float g1 = v.vcf1_gain, g2 = v.vcf2_gain;
            for (int i = 0; i < n; ++i) buf[i] = a[i] * g1 + b[i] * g2;
        } else if (routing != 0) {
            second.add(v.vcf[1], buf, buf, n);
        }
    }
    kern.filters(second, unused, n);

    FilterJobs distortion;
    for (int k = 0; k < count; ++k) kern.distortion(voices[k].voice->dist, voices[k].work, distortion, n);
    kern.filters(distortion, unused, n);

    kern.voice_out(rc, voices, count, unused, n);
}

void voice_render(SynthVoice& v, const RateConstants& rc, const VoiceBuffers& buffers, int n) {
    alignas(32) float out[2 * kMaxFrameLength];
    const BatchVoice one{&v, buffers.voice_buffer, buffers.voice_buffer2, out};
    voice_render_batch(&one, 1, rc, n, kVoicePlain, {buffers.aux_a_bus, buffers.aux_b_bus});
    float* channel = buffers.channel_buffer;
    for (int i = 0; i < 2 * n; ++i) channel[i] += out[i];
}

}  // namespace zpm
