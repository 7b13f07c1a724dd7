// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/containers.h"

#include <cctype>

#include <sndfile.h>

namespace zpm::tools {

namespace {

// Used as max_rate for the containers whose format sets no lower ceiling of its own.
constexpr int32_t kAnyRate = 96000;
// MPEG audio stops at 48000 Hz; Opus takes 48000 Hz and a few lower rates
// only, of which the renderer's range holds just 48000.
constexpr Container kContainers[] = {
    {"wav", "WAV", SF_FORMAT_WAV, true, true, true, kAnyRate, 0},
    {"flac", "FLAC", SF_FORMAT_FLAC, true, true, false, kAnyRate, 0},
    {"ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, false, false, kAnyRate, 0},
    {"opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false, false, false, 48000, 48000},
    {"mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false, false, false, 48000, 0},
};

// The header and the chunks around the samples stay far below this.
constexpr int64_t kWavLimit = 0xFFFFFFFFLL - 4096;

// Each byte is cast to unsigned char before tolower, because a negative char value is undefined
// behaviour for it.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool Container::takes(SampleFormat f) const {
    switch (f) {
    case SampleFormat::s16: return s16;
    case SampleFormat::s24: return s24;
    case SampleFormat::f32: return f32;
    // Only lossy containers take the codec format, and lossless ones take just the PCM formats
    // their flags allow.
    case SampleFormat::codec: return lossy();
    }
    // This line is reached only for a value outside the enumerators.
    return false;
}

const Container* container_named(const std::string& name) {
    // The table's names are lowercase, so "WAV" and "Wav" both find wav.
    const std::string n = lower(name);
    for (const Container& c : kContainers)
        if (n == c.name) return &c;
    return nullptr;
}

const Container* container_for_file(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash is in a folder name, so "out.d/song" has no extension and gives
    // nullptr, while "song.WAV" gives wav.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    return container_named(path.substr(dot + 1));
}

std::string container_names() {
    std::string s;
    for (const Container& c : kContainers) s += (s.empty() ? "" : ", ") + std::string(c.name);
    return s;
}

bool sample_format_named(const std::string& name, SampleFormat& f) {
    // The list leaves out codec, so it cannot be named as a sample format.
    for (SampleFormat x : {SampleFormat::s16, SampleFormat::s24, SampleFormat::f32})
        if (name == sample_format_name(x)) {
            f = x;
            return true;
        }
    return false;
}

const char* sample_format_name(SampleFormat f) {
    switch (f) {
    case SampleFormat::s16: return "s16";
    case SampleFormat::s24: return "s24";
    case SampleFormat::f32: return "f32";
    case SampleFormat::codec: return "codec";
    }
    return "?";
}

int sample_bytes(SampleFormat f) {
    switch (f) {
    case SampleFormat::s16: return 2;
    case SampleFormat::s24: return 3;
    case SampleFormat::f32: return 4;
    case SampleFormat::codec: return 4;
    }
    return 4;
}

// The estimate assumes two channels per frame. For example, s16 uses 4 bytes per frame, so RF64
// begins past about 1073740799 frames, which is roughly 6.2 hours at 48000 Hz.
bool wav_needs_rf64(int64_t frames, SampleFormat f) { return frames * 2 * sample_bytes(f) > kWavLimit; }

int sndfile_format(const Container& c, SampleFormat f, int64_t frames) {
    // Lossy containers use their stored format word whole, and the sample format is not used.
    if (c.lossy()) return c.sf_format;
    // Any format other than s16 or s24, codec included, maps to the float subtype.
    const int subtype = f == SampleFormat::s16 ? SF_FORMAT_PCM_16 : f == SampleFormat::s24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    // Only WAV switches to RF64; FLAC keeps its own major format at any length.
    const int major = c.sf_format == SF_FORMAT_WAV && wav_needs_rf64(frames, f) ? SF_FORMAT_RF64 : c.sf_format;
    return major | subtype;
}

}  // namespace zpm::tools
