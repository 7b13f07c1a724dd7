// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A speech synthesizer set up as synth_init and synth_set_speech leave it,
// with its texts in allocations of their exact size (so that a sanitizer
// catches any read past a text's end), and the small signal measurements the
// speech tests share.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/speech/speech.h"

namespace zpm::test {

inline constexpr int kRate = 44100;

class SpeechFixture {
public:
    // texts[k] becomes text k; the rest of the 256 entries stay null.
    explicit SpeechFixture(const std::vector<std::string>& texts, int32_t rate = kRate) {
        for (size_t k = 0; k < texts.size(); ++k) {
            if (texts[k] == "<null>") continue;
            std::unique_ptr<char[]> copy(new char[texts[k].size() + 1]);
            std::memcpy(copy.get(), texts[k].c_str(), texts[k].size() + 1);
            table_[k] = copy.get();
            storage_.push_back(std::move(copy));
        }
        std::memset(static_cast<void*>(&s), 0, sizeof s);
        speech_set_rate(s, rate);
        speech_init(s);
        speech_set_texts(s, table_.data());
    }
    SpeechFixture(const SpeechFixture&) = delete;
    SpeechFixture& operator=(const SpeechFixture&) = delete;

    const char* text(int k) const { return table_[k]; }

    SpeechState s;

private:
    std::vector<std::unique_ptr<char[]>> storage_;
    std::array<const char*, 256> table_{};
};

// Magnitude of the discrete-time Fourier transform of x at frequency f.
inline double dtft_magnitude(const std::vector<double>& x, double f, double rate = kRate) {
    const double w = 2.0 * M_PI * f / rate;
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        re += x[n] * std::cos(w * double(n));
        im -= x[n] * std::sin(w * double(n));
    }
    return std::hypot(re, im);
}

inline double rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

}  // namespace zpm::test
