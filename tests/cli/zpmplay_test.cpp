// zpmplay info and render as a user runs them: exit codes, JSON keys, WAV
// files, and nothing left behind on failure.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "audio/pcm16.h"
#include "support/song_builder.h"

namespace fs = std::filesystem;

namespace zpm {
namespace {

struct Outcome {
    int code;
    std::string out;
};

Outcome run(const std::string& args) {
    const std::string cmd = std::string(std::getenv("ZPMPLAY")) + " " + args + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int status = pclose(f);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Zpmplay : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zpmplay-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        song_ = write("song.zpm", test::SongBuilder()
                                      .note(0, 0, 60, 100)
                                      .note(0, 480, 64, 100)
                                      .note(0, 960, 60, 0)
                                      .note(0, 960, 64, 0)
                                      .text("ae")
                                      .build());
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    std::vector<char> bytes_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int files_in_dir() { return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

    fs::path dir_;
    std::string song_;
};

TEST_F(Zpmplay, InfoJson) {
    const Outcome r = run("info --json " + song_);
    ASSERT_EQ(r.code, 0);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], "loaded");
    EXPECT_EQ(j["length_ms"], 1000);
    EXPECT_EQ(j["channels"][0]["notes"], 4);
    EXPECT_EQ(j["speech_texts"][0]["text"], "ae");
}

TEST_F(Zpmplay, InfoFailures) {
    auto cut = test::one_note_song();
    cut.resize(30);
    struct Case {
        std::string path;
        int code;
        const char* result;
    };
    const Case cases[] = {
        {(dir_ / "missing.zpm").string(), 2, "not_loaded"},
        {write("empty.zpm", {}), 2, "not_loaded"},
        {write("cut.zpm", cut), 3, "load_fault"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("info --json " + c.path);
        EXPECT_EQ(r.code, c.code) << c.path;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["result"], c.result);
        EXPECT_EQ(j["length_ms"], 0);
        EXPECT_FALSE(j["reason"].get<std::string>().empty());
    }
}

TEST_F(Zpmplay, RenderLengthFormatsAndDeterminism) {
    const std::string s16 = (dir_ / "a.wav").string(), f32 = (dir_ / "b.wav").string(),
                      again = (dir_ / "c.wav").string();
    ASSERT_EQ(run("render " + song_ + " -o " + s16).code, 0);
    ASSERT_EQ(run("render " + song_ + " -o " + f32 + " --format f32").code, 0);
    ASSERT_EQ(run("render " + song_ + " -o " + again).code, 0);
    EXPECT_EQ(bytes_of(s16), bytes_of(again));

    SF_INFO a{}, b{};
    SNDFILE* fa = sf_open(s16.c_str(), SFM_READ, &a);
    SNDFILE* fb = sf_open(f32.c_str(), SFM_READ, &b);
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(a.frames, 44100 * 4);  // one second of song, three of tail
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(b.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    std::vector<short> pcm(2 * static_cast<size_t>(a.frames));
    std::vector<float> fl(2 * static_cast<size_t>(b.frames));
    sf_readf_short(fa, pcm.data(), a.frames);
    sf_command(fb, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    sf_readf_float(fb, fl.data(), b.frames);
    sf_close(fa);
    sf_close(fb);
    double energy = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        ASSERT_EQ(pcm[i], to_pcm16(fl[i], 32768.0f)) << i;
        energy += double(fl[i]) * fl[i];
    }
    EXPECT_GT(energy, 1.0);
}

TEST_F(Zpmplay, RenderOptions) {
    const std::string out = (dir_ / "x.wav").string();
    ASSERT_EQ(run("render " + song_ + " -o " + out + " --seconds 0.5 --rate 48000").code, 0);
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    sf_close(f);
    EXPECT_EQ(info.frames, 24000);
    EXPECT_EQ(info.samplerate, 48000);
    ASSERT_EQ(run("render " + song_ + " -o " + out + " --start 500 --tail 0").code, 0);
    f = sf_open(out.c_str(), SFM_READ, &info);
    sf_close(f);
    EXPECT_EQ(info.frames, 22050);
}

TEST_F(Zpmplay, RenderFailuresLeaveNoFile) {
    const int before = files_in_dir();
    const std::string out = (dir_ / "never.wav").string();
    EXPECT_EQ(run("render " + song_ + " -o " + out + " --rate 22050").code, 1);
    EXPECT_EQ(run("render " + song_ + " -o " + out + " --rate 96001").code, 1);
    EXPECT_EQ(run("render " + song_ + " -o " + out + " --format mp3").code, 1);
    EXPECT_EQ(run("render " + (dir_ / "missing.zpm").string() + " -o " + out).code, 2);
    EXPECT_EQ(run("render " + song_ + " -o " + (dir_ / "no" / "such" / "dir.wav").string()).code, 4);
    EXPECT_EQ(files_in_dir(), before);
}

}  // namespace
}  // namespace zpm
