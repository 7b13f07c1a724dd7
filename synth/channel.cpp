#include "synth/channel.h"

namespace zpm {
// Placeholder until the channel effects land: the channel goes to the mix
// dry at full level.
void channel_init(SynthChannel& ch, float* chorus_left, float* chorus_right) {
    dist_init(ch.dist);
    mod_delay_attach(ch.chorus, chorus_left, chorus_right, kChorusLineLength);
    mod_delay_init(ch.chorus);
    compressor_init(ch.compressor);
    dc_init(ch.dc1);
    dc_init(ch.dc2);
}
void channel_set_params(SynthChannel&, const RateConstants&, const float*) {}
void channel_process(SynthChannel&, const RateConstants&, const ChannelBuses& b, int n) {
    for (int i = 0; i < 2 * n; ++i) b.mix_buffer[i] += b.channel_buffer[i];
}
}  // namespace zpm
