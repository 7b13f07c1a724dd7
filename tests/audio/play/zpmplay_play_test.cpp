// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay's play verb as a user runs it without a terminal: one line per
// song, the reason for a song that does not load, the advice when no sound
// device opens, songs that end after their tail, repeats. The sound goes to
// a file device set up through ALSA_CONFIG_PATH for the one run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/song_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRingFrames = 16384;
constexpr int64_t kRate = 44100;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PlayVerb : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("zpmplay-play-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A two-second song (one bar at 120 bpm) whose last note ends at once.
    fs::path song(const std::string& name) {
        const fs::path p = dir_ / name;
        const std::vector<uint8_t> image = zpm::test::SongBuilder()
                                               .globals(zpm::test::neutral_globals())
                                               .patch(0, zpm::test::simple_patch())
                                               .note(0, 0, 60, 100)
                                               .note(0, 960, 64, 100)
                                               .note(0, 1920, 60, 0)
                                               .note(0, 1920, 64, 0)
                                               .build();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                 static_cast<std::streamsize>(image.size()));
        return p;
    }

    // Runs zpmplay with the given ALSA configuration for "default".
    int run(const std::string& args, const std::string& default_pcm) {
        const fs::path conf = dir_ / "alsa.conf";
        std::ofstream(conf) << "pcm.!default " << default_pcm << "\n";
        const std::string cmd = "ALSA_CONFIG_PATH='" + conf.string() + "' '" + std::getenv("ZPMPLAY") + "' " +
                                args + " >'" + (dir_ / "out.txt").string() + "' 2>'" +
                                (dir_ / "err.txt").string() + "' </dev/null";
        const int status = std::system(cmd.c_str());
        out_ = slurp(dir_ / "out.txt");
        err_ = slurp(dir_ / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file_pcm() const {
        return "{ type file slave.pcm { type null } file \"" + (dir_ / "sound.raw").string() + "\" format \"raw\" }";
    }
    int64_t frames_played() const { return static_cast<int64_t>(fs::file_size(dir_ / "sound.raw") / 4); }

    fs::path dir_;
    std::string out_, err_;
};

TEST_F(PlayVerb, OneLinePerSongAndTheReasonForOneThatDoesNotLoad) {
    const fs::path a = song("a.zpm"), b = song("b.zpm");
    const int code = run("'" + a.string() + "' '" + (dir_ / "missing.zpm").string() + "' '" + b.string() + "'",
                         file_pcm());
    EXPECT_EQ(code, 2) << err_;
    EXPECT_EQ(out_, "Playing " + a.string() + " (00:02)\nPlaying " + b.string() + " (00:02)\n");
    EXPECT_NE(err_.find("missing.zpm: cannot open the file"), std::string::npos) << err_;
}

TEST_F(PlayVerb, SongEndsAfterItsTail) {
    const fs::path a = song("a.zpm");
    ASSERT_EQ(run("'" + a.string() + "'", file_pcm()), 0) << err_;
    // The ring's silence, the two seconds of the song and a tail that the
    // silence after the release cuts short; refills of up to a ring each
    // may follow the end.
    const int64_t frames = frames_played();
    EXPECT_GE(frames, kRingFrames + 2 * kRate + kRate / 2);
    EXPECT_LE(frames, kRingFrames + 2 * kRate + 3 * kRate + 4 * kRingFrames);
}

TEST_F(PlayVerb, RepeatPlaysTheSongAgain) {
    const fs::path a = song("a.zpm");
    ASSERT_EQ(run("--repeat 2 '" + a.string() + "'", file_pcm()), 0) << err_;
    EXPECT_EQ(out_, "Playing " + a.string() + " (00:02)\n");
    EXPECT_GE(frames_played(), kRingFrames + 3 * (2 * kRate + kRate / 2));
}

TEST_F(PlayVerb, NoSoundDeviceSuggestsRendering) {
    const fs::path a = song("a.zpm");
    EXPECT_EQ(run("'" + a.string() + "'", "{ type hw card 30 }"), 4);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("cannot open the sound device \"default\""), std::string::npos) << err_;
    EXPECT_NE(err_.find("zpmplay render " + a.string() + " -o a.wav"), std::string::npos) << err_;
}

TEST_F(PlayVerb, DeviceHelpListsTheDevices) {
    ASSERT_EQ(run("--device help", "{ type null }\npcm.mine { type null hint { show on description \"My test device\" } }"),
              0) << err_;
    EXPECT_NE(out_.find("mine  My test device\n"), std::string::npos) << out_;
}

// A playlist plays the songs it lists, found from its own folder; one that
// cannot be read is said, and the rest still plays.
TEST_F(PlayVerb, PlaylistsAsArguments) {
    fs::create_directories(dir_ / "lists");
    song("a.zpm");
    song("b.zpm");
    std::ofstream(dir_ / "lists" / "two.m3u") << "#EXTM3U\n../a.zpm\r\n# a comment\n" << (dir_ / "b.zpm").string() << "\n";
    const int code = run("'" + (dir_ / "lists" / "two.m3u").string() + "' '" + (dir_ / "none.m3u8").string() + "'",
                         file_pcm());
    EXPECT_EQ(code, 2) << err_;
    EXPECT_EQ(out_, "Playing " + (dir_ / "lists" / "../a.zpm").string() + " (00:02)\nPlaying " +
                        (dir_ / "b.zpm").string() + " (00:02)\n");
    EXPECT_NE(err_.find("none.m3u8: "), std::string::npos) << err_;
}

// Shuffled, every file still plays once.
TEST_F(PlayVerb, ShufflePlaysEveryFileOnce) {
    std::string args = "--shuffle";
    std::vector<std::string> lines;
    for (const char* name : {"a.zpm", "b.zpm", "c.zpm"}) {
        args += " '" + song(name).string() + "'";
        lines.push_back("Playing " + (dir_ / name).string() + " (00:02)");
    }
    ASSERT_EQ(run(args, file_pcm()), 0) << err_;
    std::vector<std::string> played;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);) played.push_back(line);
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, lines);
}

TEST_F(PlayVerb, BadCommandLines) {
    const fs::path a = song("a.zpm");
    const char* const cases[] = {"", "--volume 101 x.zpm", "--repeat sometimes x.zpm", "--start -5 x.zpm",
                                 "--start 1:75 x.zpm", "--shuffle"};
    for (const char* args : cases) EXPECT_EQ(run(args, file_pcm()), 1) << args;
    EXPECT_EQ(run("--help", file_pcm()), 0);
    EXPECT_NE(out_.find("--repeat"), std::string::npos);
}

}  // namespace
