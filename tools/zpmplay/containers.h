// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The files `zpmplay render` writes: a container chosen by the output's
// extension or by name, and the sample formats each one takes.
#pragma once

#include <cstdint>
#include <string>

namespace zpm::tools {

enum class SampleFormat { s16, s24, f32, codec };   // codec: a lossy encoder takes the floats

struct Container {
    const char* name;       // what --type takes, and the extension
    const char* title;      // as people call it
    int sf_format;          // libsndfile's major format, with the codec of lossy ones
    bool s16, s24, f32;     // sample formats it stores; none for a lossy codec
    int32_t max_rate;       // highest sample rate it takes
    int32_t only_rate;      // the one rate it takes, or 0
    bool lossy() const { return !s16 && !s24 && !f32; }
    bool takes(SampleFormat f) const;
};

// By --type name; nullptr when unknown.
const Container* container_named(const std::string& name);
// By the extension of a file name (case does not matter); nullptr when
// the name has none or an unknown one.
const Container* container_for_file(const std::string& path);
// "wav, flac, ogg, opus, mp3"
std::string container_names();

// s16, s24, f32 from text; false when unknown.
bool sample_format_named(const std::string& name, SampleFormat& f);
const char* sample_format_name(SampleFormat f);
int sample_bytes(SampleFormat f);

// A WAV file counts its bytes in 32 bits: beyond that the render goes into
// RF64, which has 64-bit sizes and the same samples.
bool wav_needs_rf64(int64_t frames, SampleFormat f);

// libsndfile's format word for the container and sample format.
int sndfile_format(const Container& c, SampleFormat f, int64_t frames);

}  // namespace zpm::tools
