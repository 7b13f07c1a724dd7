#include "synth/speech/speech.h"

namespace zpm {
// Placeholder until the speech synthesizer lands: channel 15 passes dry.
void speech_set_rate(SpeechState& s, int32_t rate) { s.sample_rate = rate; }
void speech_init(SpeechState&) {}
void speech_reset(SpeechState&) {}
void speech_set_texts(SpeechState& s, const char* const* texts) {
    for (int i = 0; i < kSpeechTextCount; ++i) s.texts[i] = texts ? texts[i] : nullptr;
}
void speech_control(SpeechState&, int32_t, int32_t) {}
void speech_note_on(SpeechState&) {}
void speech_note_off(SpeechState&) {}
void speech_frame(SpeechState&) {}
void speech_render(SpeechState&, float*, int) {}
}  // namespace zpm
