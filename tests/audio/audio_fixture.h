// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Helpers for the sound output tests: ALSA devices that write what they are
// given to a raw file (or nowhere), set up per test without touching the
// user's configuration.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_output.h"

namespace zpm::test {

// A device named "out" that writes raw 16-bit stereo to `path`; the null
// device behind it consumes everything at once (no real-time pacing).
inline SoundDevice file_device(const std::string& path) {
    SoundDevice d;
    d.name = "out";
    d.config = "pcm.out { type file slave.pcm { type null } file \"" + path + "\" format \"raw\" }";
    d.realtime = false;
    return d;
}

inline SoundDevice null_device() {
    SoundDevice d;
    d.name = "out";
    d.config = "pcm.out { type null }";
    d.realtime = false;
    return d;
}

// A fresh file name in the test's temporary folder.
inline std::string temp_path(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::temp_directory_path() / ("zpm_audio_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / (std::string(info->test_suite_name()) + "_" + info->name() + "_" + name);
    std::filesystem::remove(path);
    return path.string();
}

inline std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// Polls until `done` holds (the devices here run much faster than real
// time); false after 20 s, which only a hung output reaches.
inline bool wait_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace zpm::test
