#include "synth/units/mod_delay.h"

#include <cmath>
#include <cstring>

#include "synth/numerics.h"

namespace zpm {

namespace {

// Modulation rate at "M. Rate" 128, as a phase step per sample at 44100 Hz
// (about 20.27 Hz); each 12.8 steps of the parameter halve it.
constexpr float kTopRateStep = 1973915.5f;
constexpr float kMaxDepth = 1023.0f;
constexpr int32_t kDelayStepBase = 1023;   // line length minus this, / 128: one delay step

// Reads one side at base delay `base` (already one less on the left side)
// with the modulation phase `phase`.
inline float modulated_read(const float* line, int32_t mask, int32_t w, int32_t base,
                            uint32_t phase, int32_t depth) {
    uint32_t t = phase << 1;                  // triangle: up to 2^31, then back down
    if (phase & 0x80000000u) t = ~t;
    const uint64_t m = uint64_t(t) * uint32_t(depth);
    const int32_t i = static_cast<int32_t>(m >> 32);
    const float f = phase_fraction(static_cast<uint32_t>(m));
    const int32_t a = (w - (base + i)) & mask;
    const float y0 = line[a];
    const float y1 = line[(a + 1) & mask];
    return y0 + (1.0f - f) * (y1 - y0);
}

// The per-sample step of both sides over n frames. Inputs come from
// in_left/in_right with the given stride; outputs are written (or added)
// interleaved. The guard value is added to every input.
template <bool Add>
void run(ModDelay& d, const float* in_left, const float* in_right, int in_stride, float* out,
         int n, float dry) {
    float* const left = d.left_line;
    float* const right = d.right_line;
    const int32_t mask = d.mask;
    // The right side reads one slot earlier than the left for the same delay.
    const int32_t base_left = d.delay_left;
    const int32_t base_right = d.delay_right + 1;
    const uint32_t step = d.phase_step, offset = d.phase_offset;
    const int32_t depth = d.depth;
    const float wet = d.wet, feedback = d.feedback;
    int32_t w = d.write_pos;
    uint32_t phase = d.phase;
    for (int k = 0; k < n; ++k) {
        const float xl = in_left[k * in_stride] + kEpsilon;
        const float xr = in_right[k * in_stride] + kEpsilon;
        const float dr = modulated_read(right, mask, w, base_right, phase + offset, depth);
        const float outr = xr * dry + dr * wet;
        right[w] = xr + dr * feedback;
        const float dl = modulated_read(left, mask, w, base_left, phase, depth);
        const float outl = xl * dry + dl * wet;
        left[w] = xl + dl * feedback;
        if (Add) {
            out[2 * k] += outl;
            out[2 * k + 1] += outr;
        } else {
            out[2 * k] = outl;
            out[2 * k + 1] = outr;
        }
        phase += step;
        w = (w + 1) & mask;
    }
    d.write_pos = w;
    d.phase = phase;
}

}  // namespace

void mod_delay_attach(ModDelay& d, float* left_line, float* right_line, int32_t length) {
    d.left_line = left_line;
    d.right_line = right_line;
    d.mask = length - 1;
    std::memset(left_line, 0, sizeof(float) * length);
    std::memset(right_line, 0, sizeof(float) * length);
}

void mod_delay_init(ModDelay& d) {
    d.write_pos = 0;
    d.phase = 0;
    std::memset(d.left_line, 0, sizeof(float) * (d.mask + 1));
    std::memset(d.right_line, 0, sizeof(float) * (d.mask + 1));
}

void mod_delay_set(ModDelay& d, const RateConstants& rc, const float p[7]) {
    d.wet = (p[0] - 64.0f) / 64.0f;
    d.dry = 1.0f - std::fabs(d.wet);
    d.feedback = (p[1] - 64.0f) / 64.0f;
    const float unit = static_cast<float>((d.mask - kDelayStepBase) / 128);
    d.delay_left = to_int(p[2] * unit);
    d.delay_right = to_int(p[3] * unit);
    d.phase_step = static_cast<uint32_t>(
        to_int(ten_octaves(p[4]) * kTopRateStep * rc.rate_ratio));
    d.depth = to_int(p[5] / 128.0f * kMaxDepth);
    // A signed fraction of the cycle: 64 is none, 0 half a cycle back.
    d.phase_offset = phase_from_fraction((p[6] - 64.0f) / 128.0f);
}

void mod_delay_insert(ModDelay& d, float* buffer, int n) {
    if (d.wet == 0.0f) return;
    run<false>(d, buffer, buffer + 1, 2, buffer, n, d.dry);
}

void mod_delay_send(ModDelay& d, const float* input, float* output, int n) {
    if (d.wet == 0.0f) return;
    run<true>(d, input, input, 1, output, n, 0.0f);
}

}  // namespace zpm
