// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Every input the fuzz targets keep (their seed corpora and the regression
// cases of faults found and fixed) goes through its harness again, so that
// an old fault shows up in the ordinary test run. Under the sanitizer build
// (`make test-sanitize`) the same replay also catches stray reads and
// undefined behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness/harness.h"
#include "player/player_state.h"

namespace zpm {
namespace {

namespace fs = std::filesystem;

fs::path fuzz_dir() {
    const char* root = std::getenv("ZPM_SOURCE_DIR");
    return fs::path(root ? root : ".") / "fuzz";
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryKeptInputRunsCleanly) {
    const std::string target = GetParam();
    const fuzz::Harness harness = fuzz::harness_for(target);
    if (harness == nullptr) GTEST_SKIP() << target << " is not part of this build";
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fuzz_dir() / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            const std::vector<uint8_t> bytes = read_bytes(entry.path());
            // The harness takes the input in place; a copy of exactly its size
            // keeps reads past the end visible to the sanitizers.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            EXPECT_EQ(harness(exact.get(), bytes.size()), 0);
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "no kept inputs for " << target;
}

// Renders a song from its start and from its middle, in calls long enough
// for the worker threads to take many frames ahead at a time.
std::vector<uint8_t> render_bytes(const std::vector<uint8_t>& image, int threads) {
    constexpr int32_t kCall = 4096, kCalls = 6;
    auto p = player_create_seeded(1);
    player_set_threads(*p, threads);
    std::vector<uint8_t> out;
    if (player_load_image(*p, image) != LoadResult::loaded) return out;
    std::vector<float> buffer(2 * kCall);
    for (int32_t start : {0, player_length_ms(*p) / 2}) {
        player_play(*p, start);
        for (int k = 0; k < kCalls; ++k) {
            player_render(p.get(), buffer.data(), kCall);
            const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
            out.insert(out.end(), bytes, bytes + sizeof(float) * buffer.size());
        }
    }
    return out;
}

// The songs the player's fuzzer keeps (damaged patches, feedback through the
// auxiliary buses, channels that run away and recover) sound the same on
// any number of threads, bit for bit.
TEST(CorpusThreads, KeptSongsRenderTheSameOnAnyNumberOfThreads) {
    int songs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fuzz_dir() / kind / "song_player";
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            const std::vector<uint8_t> image = read_bytes(entry.path());
            const std::vector<uint8_t> one = render_bytes(image, 1);
            for (int threads : {2, 3}) EXPECT_TRUE(render_bytes(image, threads) == one) << threads << " threads";
            songs += !one.empty();
        }
    }
    EXPECT_GT(songs, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         testing::Values("song_player", "synth_events", "module_convert", "midi_build",
                                         "bank_json"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zpm
