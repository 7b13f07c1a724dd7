// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The zpmtool program: exit codes, messages that name the file and the
// reason, and no half-written output when something goes wrong.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/zpmtool/midi_fixtures.h"
#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/file_io.h"
#include "tools/zpmtool/song_image.h"

namespace zpm::authoring::test {
namespace {

namespace fs = std::filesystem;

// Runs the built zpmtool executable through the shell and checks its exit status, standard output
// and standard error. Each test works in its own temporary folder: SetUp fills it with a one-note
// MIDI file and a bank covering all programs, TearDown removes it, and run sends both output
// streams to files there and reads them back. The tests build songs, dump them and extract banks,
// and check that rebuilding from an extracted bank gives the same bytes. Failures must exit 1 for
// usage, 2 for unreadable input or 3 for invalid input, name the file, and leave neither an output
// file nor a temporary one behind.
struct ToolRun {
    int status;
    std::string out, err;
};

// Fixture whose dir_ is created fresh for each test and deleted after it; path, write and
// write_text all resolve names inside that folder.
class ZpmtoolProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so tests of one run, and runs at
        // the same time, get separate folders.
        dir_ = fs::temp_directory_path() / ("zpmtool-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // song.mid is format 0 at 480 ticks per quarter: a program change to 0, then note 60
        // struck at tick 0 and released at tick 480, the delta 0x83 0x60 being 3*128+96.
        write("song.mid", smf(0, 480, {track({0x00, 0xC0, 0, 0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0})}));
        // The bank gives all programs 0..127 to one patch, which is the coverage a bank needs to
        // be accepted.
        write_text("bank.json", R"({"patches": [{"programs": ["0-127"], "Amp EG": {"Amplify": 100}, "Global": {"ChanVol": 100}}]})");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const Bytes& b) { write_file_atomically(path(name), b); }
    void write_text(const std::string& name, const std::string& t) { write_file_atomically(path(name), t); }

    ToolRun run(const std::string& args) {
        // ZPMTOOL_EXE comes from the build. Arguments reach the shell unquoted, so the paths must
        // hold no spaces or shell characters.
        const std::string cmd = std::string(ZPMTOOL_EXE) + " " + args + " >" + path("out.txt") + " 2>" + path("err.txt");
        const int status = std::system(cmd.c_str());
        // A process that did not exit normally, such as one killed by a signal, gets status -1, so
        // it never matches an expected code.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text_file(path("out.txt")), read_text_file(path("err.txt"))};
    }

    fs::path dir_;
};

TEST_F(ZpmtoolProgram, BuildDumpAndBank) {
    // -v makes build print a summary, which must report one channel with one note.
    ToolRun r = run("build " + path("song.mid") + " --bank " + path("bank.json") + " -o " + path("song.zpm") + " -v");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 channels, 1 notes"), std::string::npos) << r.out;
    r = run("dump " + path("song.zpm"));
    ASSERT_EQ(r.status, 0) << r.err;
    // dump lists events by tick; the release of note 60 at tick 480 shows the MIDI file was read
    // in full.
    EXPECT_NE(r.out.find("tick 480: note 60 release"), std::string::npos) << r.out;
    r = run("dump --json " + path("song.zpm"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"time_division\": 480"), std::string::npos);
    // This globals file sets only Reverb Time, and dump must show that value in the built song.
    write_text("hall.json", R"({"Reverb": {"Time": 99}})");
    r = run("build " + path("song.mid") + " --bank " + path("bank.json") + " --globals " + path("hall.json") + " -o " +
            path("hall.zpm"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run("dump " + path("hall.zpm")).out.find("Reverb: Time 99;"), std::string::npos);
    // bank extracts a bank file from a built song. Building again with it must give exactly the
    // bytes of the first build.
    r = run("bank " + path("song.zpm") + " -o " + path("again.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("build " + path("song.mid") + " --bank " + path("again.json") + " -o " + path("again.zpm"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(path("again.zpm")), read_file(path("song.zpm")));
}

TEST_F(ZpmtoolProgram, FailuresNameTheFileAndLeaveNoOutput) {
    const Bytes good = read_file(path("song.mid"));
    // Dropping the last 5 bytes leaves the track chunk shorter than its header declares.
    write("cut.mid", Bytes(good.begin(), good.end() - 5));
    write_text("broken.json", "{\"patches\": [");
    write_text("range.json", R"({"patches": [{"programs": [0], "Osc 1": {"Volume": 300}}]})");
    write_text("lyrics.txt", "!t h ax _\n");
    // 4294967296 is 2^32 and 4294967297 is 2^32 + 1, which would read as 0 and 1 if cut to 32
    // bits; the messages must show the whole numbers.
    write_text("huge.json", R"({"patches": [{"programs": [4294967296], "Osc 1": {"Volume": 1}}]})");
    write_text("wraps.json", R"({"patches": [{"programs": [0], "Osc 1": {"Volume": 4294967297}}]})");
    std::string many;
    // Blank lines separate texts, so this file gives 300 texts, more than the 256 a song holds.
    for (int k = 0; k < 300; ++k) many += "ae\n\n";
    write_text("many.txt", many);
    std::string long_text;
    // One line of 9000 characters: a single text longer than a song can hold.
    for (int k = 0; k < 4500; ++k) long_text += "ae";
    write_text("long.txt", long_text + "\n");
    write_text("zero.txt", std::string("ae\n\na\0e\n", 8));
    // Exit codes: 2 an input cannot be read, 3 an input is not valid.
    const struct {
        // Each case gives the arguments before -o, the fragment expected after "zpmtool: " on
        // standard error, and the exit status.
        std::string args;
        std::string message_part;
        int status;
    } cases[] = {
        {"build " + path("cut.mid") + " --bank " + path("bank.json"), path("cut.mid") + ": chunk of", 3},
        {"build " + path("missing.mid") + " --bank " + path("bank.json"), path("missing.mid") + ": cannot open", 2},
        {"build " + path("song.mid") + " --bank " + dir_.string(), dir_.string() + ": is a folder", 2},
        {"build " + path("song.mid") + " --bank " + path("broken.json"), path("broken.json") + ": not valid JSON", 3},
        {"build " + path("song.mid") + " --bank " + path("range.json"), path("range.json") + ": patch \"#1\": Osc 1: Volume = 300", 3},
        {"build " + path("song.mid") + " --bank " + path("huge.json"), path("huge.json") + ": patch \"#1\": program 4294967296", 3},
        {"build " + path("song.mid") + " --bank " + path("wraps.json"), path("wraps.json") + ": patch \"#1\": Osc 1: Volume = 4294967297", 3},
        {"build " + path("song.mid") + " --bank " + path("bank.json") + " --lyrics " + path("lyrics.txt"),
         path("lyrics.txt") + ": line 1", 3},
        // What the song cannot hold of the lyrics is the lyrics file's fault, and never left out quietly.
        {"build " + path("song.mid") + " --bank " + path("bank.json") + " --lyrics " + path("many.txt"),
         path("many.txt") + ": 300 speech texts; a song holds at most 256, so texts 257..300 would be left out", 3},
        {"build " + path("song.mid") + " --bank " + path("bank.json") + " --lyrics " + path("long.txt"),
         path("long.txt") + ": the speech texts take", 3},
        {"build " + path("song.mid") + " --bank " + path("bank.json") + " --lyrics " + path("zero.txt"),
         path("zero.txt") + ": line 3: \"a\\x00e\" holds a zero byte", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args + " -o " + path("out.zpm"));
        EXPECT_EQ(r.status, c.status);
        // Messages must start with the program name and then the file's path.
        EXPECT_NE(r.err.find("zpmtool: " + c.message_part), std::string::npos) << r.err;
        // A failed build must leave no out.zpm at all, not even a partial one.
        EXPECT_FALSE(fs::exists(path("out.zpm")));
    }
    // An existing output stays as it was, and no temporary file is left behind.
    write_text("out.zpm", "old");
    // A failing build over an existing output must leave that file's content "old" as it was.
    EXPECT_EQ(run("build " + path("cut.mid") + " --bank " + path("bank.json") + " -o " + path("out.zpm")).status, 3);
    EXPECT_EQ(read_text_file(path("out.zpm")), "old");
    size_t files = 0;
    // rfind(..., 0) == 0 is a prefix test: it counts files whose names begin with ".out.zpm", and
    // none may be left.
    for (const auto& e : fs::directory_iterator(dir_)) files += e.path().filename().string().rfind(".out.zpm", 0) == 0;
    EXPECT_EQ(files, 0u);
}

TEST_F(ZpmtoolProgram, ASongThePlayerWouldRejectIsNotDumped) {
    write("junk.zpm", Bytes{1, 2, 3});
    // Three bytes cannot be a song, so dump must refuse them with status 3.
    const ToolRun r = run("dump " + path("junk.zpm"));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(path("junk.zpm") + ": not a playable ZPM song"), std::string::npos) << r.err;
}

TEST_F(ZpmtoolProgram, UsageErrorsExitOne) {
    // Each of these is a usage error: no command, build without -o, dump with no file, bank
    // without -o, an unknown command, or an unknown option.
    for (const std::string& args : std::vector<std::string>{"", "build " + path("song.mid"), "dump", "bank " + path("x.zpm"), "nonsense", "dump --bogus x"})
        EXPECT_EQ(run(args).status, 1) << args;
    // --help is not an error, whether alone or after a command.
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("build --help").status, 0);
}

TEST_F(ZpmtoolProgram, BuildWithoutABankUsesTheDefaultBank) {
    // Without --bank the build must still succeed, and the song must still carry a patch map.
    const ToolRun r = run("build " + path("song.mid") + " -o " + path("song.zpm"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run("dump " + path("song.zpm")).out.find("patch map"), std::string::npos);
}

// Every patch byte a song can hold comes back from its bank: values beyond
// the editor's ranges are written raw, and the build takes them again.
TEST_F(ZpmtoolProgram, BankRoundTripKeepsBytesBeyondTheEditorsRanges) {
    // A first build gives a song whose patch map is then edited directly.
    ASSERT_EQ(run("build " + path("song.mid") + " --bank " + path("bank.json") + " -o " + path("song.zpm")).status, 0);
    // Osc 1 Volume (parameter 7, range 0..127) = 200 in every program's patch.
    Song decoded = song_decode(read_file(path("song.zpm")));
    // Each entry's offset indexes patch_map, and 200 lies above the parameter's 0..127 range.
    for (const MapEntry& e : patch_map_entries(decoded.patch_map)) decoded.patch_map[e.offset + 7] = 200;
    // The edited song is encoded again and kept for the comparison at the end.
    const Bytes song = song_encode(decoded);
    write("odd.zpm", song);
    ToolRun r = run("bank " + path("odd.zpm") + " -o " + path("odd.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    // An out-of-range byte is written as "raw": 200, not clamped or dropped.
    EXPECT_NE(read_text_file(path("odd.json")).find("\"raw\": 200"), std::string::npos);
    r = run("build " + path("song.mid") + " --bank " + path("odd.json") + " -o " + path("again.zpm"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Rebuilding from that bank must reproduce the edited song byte for byte.
    EXPECT_EQ(read_file(path("again.zpm")), song);
}

}  // namespace
}  // namespace zpm::authoring::test
