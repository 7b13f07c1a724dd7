// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The back-end seam: the output adapter's counters over a back end that is
// not ALSA, and ALSA kept inside the one file of its back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/output_adapter.h"

namespace zpm {
namespace {

// A back end that plays whatever the test hands the callback.
class ScriptedBackend final : public AudioBackend {
public:
    bool open(SoundCallback callback, void* userdata) override {
        callback_ = callback;
        userdata_ = userdata;
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    const std::string& error() const override { return name_; }
    const std::string& device_name() const override { return name_; }
    void set_volume(float) override {}
    void lock() override {}
    void unlock() override {}
    int64_t frames_played() override { return played; }

    std::vector<float> refill(int32_t frames) {
        std::vector<float> buffer(2 * static_cast<size_t>(frames));
        callback_(userdata_, buffer.data(), frames);
        return buffer;
    }
    int64_t played = 0;

private:
    SoundCallback callback_ = nullptr;
    void* userdata_ = nullptr;
    bool open_ = false;
    std::string name_ = "scripted";
};

// The "render callback": frames of one level, louder from frame `loud_from`.
struct Script {
    float quiet, loud;
    int32_t loud_from;
};

void render_script(void* userdata, float* buffer, int32_t frames) {
    const Script& s = *static_cast<const Script*>(userdata);
    for (int32_t i = 0; i < frames; ++i) buffer[2 * i] = buffer[2 * i + 1] = i >= s.loud_from ? s.loud : s.quiet;
}

// The adapter streams what the callback renders and counts it; where a song
// ends in silence is the library's to say (its silence cut), not the
// output's.
TEST(OutputAdapter, CountsRenderedAndPlayedFrames) {
    const struct {
        const char* what;
        Script script;
        int refills;
    } cases[] = {
        {"all silent", {0.0f, 0.0f, 0}, 3},
        {"sound in every refill", {0.0f, 0.5f, 500}, 3},
        {"sound first, then quiet", {0.5f, 0.0f, 100}, 2},
    };
    for (const auto& c : cases) {
        auto backend = std::make_unique<ScriptedBackend>();
        ScriptedBackend& b = *backend;
        OutputAdapter out(std::move(backend));
        Script script = c.script;
        ASSERT_TRUE(out.open(render_script, &script));
        for (int k = 0; k < c.refills; ++k) b.refill(512);
        b.played = 700;
        EXPECT_EQ(out.frames_rendered(), 512 * c.refills) << c.what;
        EXPECT_EQ(out.frames_played(), 700) << c.what;
        EXPECT_EQ(out.device_name(), "scripted");
        // A new open starts the counts again.
        ASSERT_TRUE(out.open(render_script, &script));
        EXPECT_EQ(out.frames_rendered(), 0);
    }
}

// Only the ALSA back end's own source includes ALSA: no header does, so a
// back end for another sound system is one more file.
TEST(BackendSeam, AlsaStaysInItsBackEnd) {
    namespace fs = std::filesystem;
    const char* root = std::getenv("ZPM_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::vector<std::string> including;
    for (const char* folder : {"audio", "player", "synth", "format", "libzpm", "include", "tools", "app", "gst"}) {
        const fs::path dir = fs::path(root) / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".hpp" && ext != ".cpp") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("#include <alsa/") != std::string::npos)
                including.push_back(fs::relative(entry.path(), root).string());
        }
    }
    EXPECT_EQ(including, std::vector<std::string>{"audio/sound_output.cpp"});
}

}  // namespace
}  // namespace zpm
