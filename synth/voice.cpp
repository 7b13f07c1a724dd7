#include "synth/voice.h"

namespace zpm {
// Placeholder until the voice chain lands: voices make no sound.
void voice_init(SynthVoice& v, CounterSource& counter) {
    for (int i = 0; i < 3; ++i) osc_init(v.osc[i], i);
    env_init(v.amp_eg);
    env_init(v.eg2);
    vcf_init(v.vcf[0]);
    vcf_init(v.vcf[1]);
    lfo_init(v.lfo[0], counter_read(counter));
    lfo_init(v.lfo[1], counter_read(counter));
    dist_init(v.dist);
    dc_init(v.dc);
}
void voice_set(SynthVoice&, const RateConstants&, const float*) {}
void voice_tick(SynthVoice& v, const RateConstants&) {
    env_tick(v.amp_eg, v.gate);
    env_tick(v.eg2, v.gate);
}
void voice_render(SynthVoice&, const RateConstants&, const VoiceBuffers&, int) {}
void voice_note_on(SynthVoice& v, const RateConstants&, int32_t note, int32_t velocity) {
    v.note = note;
    v.velocity = static_cast<float>(velocity);
    v.gate = 1;
    v.amp_eg.state = kEnvAttack;
    v.eg2.state = kEnvAttack;
}
void voice_note_off(SynthVoice& v) { v.gate = 0; }
}  // namespace zpm
