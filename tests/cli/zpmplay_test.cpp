// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay info and render as a user runs them: exit codes, JSON keys, WAV
// files, and nothing left behind on failure.
#include <gtest/gtest.h>

#include <pty.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "audio/pcm16.h"
#include "support/song_builder.h"
#include "zpmtool/midi_fixtures.h"

namespace fs = std::filesystem;

namespace zpm {
namespace {

// The result of one shell command. code is the child's exit status, or -1 when it did not exit
// normally, such as when a signal killed it. out holds only what reached standard output, so
// callers choose where standard error goes.
struct Outcome {
    int code;
    std::string out;
};

// A shell command's exit code and what it wrote to standard output.
Outcome shell(const std::string& command) {
    // popen runs the string through /bin/sh, so redirections, environment prefixes, background
    // jobs, wait and quoting in the command all take effect.
    FILE* f = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // Reading up to end of file before pclose keeps the child from blocking on a full pipe. pclose
    // then waits for the shell and returns a wait status, which the wait macros decode.
    const int status = pclose(f);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The binary comes from the ZPMPLAY environment variable. Standard error is thrown away, so out is
// exactly the program's standard output, which the JSON and streamed-audio tests compare byte for
// byte.
Outcome run(const std::string& args) { return shell(std::string(std::getenv("ZPMPLAY")) + " " + args + " 2>/dev/null"); }

// A program's standard output and error together.
Outcome run_program(const std::string& program, const std::string& args) {
    // Standard error is merged into out because parse errors and help text are checked by what the
    // user would see. program may begin with an environment assignment such as COLUMNS=50.
    return shell(program + " " + args + " 2>&1");
}

// Command lines that cannot be parsed are named after the program (and
// verb) that read them; help fits the terminal's width.
TEST(ZpmplayHelp, ParseErrorsCarryTheProgramsName) {
    const std::string zpmplay = std::getenv("ZPMPLAY");
    const struct {
        std::string args, first_line;
    } cases[] = {
        {"info --bogus song.zpm", "zpmplay info: unknown option --bogus"},
        {"render song.zpm -o x.wav --rate", "zpmplay render: --rate: 1 required INT:INT in [44100 - 96000] missing"},
        {"render song.zpm extra -o x.wav", "zpmplay render: unexpected argument extra"},
    };
    // Each malformed command must exit 1. The first line of output, cut at the first newline, must
    // be exactly the expected message, and a hint to run with --help must appear somewhere in the
    // output.
    for (const auto& c : cases) {
        const Outcome r = run_program(zpmplay, c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << c.args;
        EXPECT_NE(r.out.find("Run with --help"), std::string::npos);
    }
#ifdef ZPMTOOL_EXE
    // zpmtool is checked only when the build defines ZPMTOOL_EXE. Its help must succeed and show
    // the usage line.
    const Outcome help = run_program(ZPMTOOL_EXE, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: zpmtool [OPTIONS]"), std::string::npos) << help.out;
    const Outcome bogus = run_program(ZPMTOOL_EXE, "dump --bogus x.zpm");
    // rfind with position 0 matches only at the start, so this is a prefix test: the error message
    // must open the output.
    EXPECT_EQ(bogus.out.rfind("zpmtool: unknown option --bogus", 0), 0u) << bogus.out;
#endif
}

// Each verb's help is printed at 50, 72 and 100 columns, with the width taken from COLUMNS.
// COLUMNS is set only for the program, through the shell's prefix assignment, not for the test
// process.
TEST(ZpmplayHelp, HelpWrapsToTheTerminal) {
    const std::string zpmplay = std::getenv("ZPMPLAY");
    for (const char* verb : {"render", "info"}) {
        for (int columns : {50, 72, 100}) {
            SCOPED_TRACE(std::string(verb) + " " + std::to_string(columns));
            const Outcome r = run_program("COLUMNS=" + std::to_string(columns) + " " + zpmplay, std::string(verb) + " --help");
            EXPECT_EQ(r.code, 0);
            std::istringstream lines(r.out);
            int count = 0;
            // Every line must be strictly shorter than the width; at 50 columns, for example, no
            // line may reach 50 characters. Requiring more than 10 lines keeps an empty or
            // one-line help from passing.
            for (std::string line; std::getline(lines, line); ++count) EXPECT_LT(static_cast<int>(line.size()), columns) << line;
            EXPECT_GT(count, 10);
        }
    }
}

// Each test gets its own directory, named from the process id and the test's name. Tests run in
// separate processes therefore never share files. SetUp fills the directory with a one-channel
// song.
class Zpmplay : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zpmplay-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Channel 0 strikes 60 at tick 0 and 64 at tick 480, and both are released at tick 960
        // with velocity 0. The song also carries the speech text "ae". InfoJson expects this song
        // to give two struck notes and four note events.
        song_ = write("song.zpm", test::SongBuilder()
                                      .note(0, 0, 60, 100)
                                      .note(0, 480, 64, 100)
                                      .note(0, 960, 60, 0)
                                      .note(0, 960, 64, 0)
                                      .text("ae")
                                      .build());
    }
    // remove_all also deletes FIFOs, stem folders and anything a failed render left behind.
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir_ / name;
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
        // before the returned path reaches a command line.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // The whole file is read as raw bytes. A missing file yields an empty vector, so comparing
    // against it fails rather than throws.
    std::vector<char> bytes_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<uint8_t> bytes_as_vector(const std::string& path) {
        const std::vector<char> b = bytes_of(path);
        return {b.begin(), b.end()};
    }
    // Only direct entries of the fixture directory are counted, not nested ones.
    // RenderFailuresLeaveNoFile compares this count before and after the failing runs.
    int files_in_dir() { return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

    fs::path dir_;
    std::string song_;
};

TEST_F(Zpmplay, InfoJson) {
    const Outcome r = run("info --json " + song_);
    ASSERT_EQ(r.code, 0);
    // parse throws if standard output is anything but one JSON document, and the throw fails the
    // test.
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], "loaded");
    EXPECT_EQ(j["length_ms"], 1000);
    EXPECT_EQ(j["notes"], 2);
    EXPECT_EQ(j["channels"][0]["notes"], 2);
    // note_events counts the two strikes and the two releases, while notes counts strikes only.
    EXPECT_EQ(j["channels"][0]["note_events"], 4);
    EXPECT_EQ(j["speech_texts"][0]["text"], "ae");
    // Channels are numbered 1..16 in the text; the JSON's "channel" is the
    // index 0..15.
    EXPECT_EQ(j["channels"][0]["channel"], 0);
    // The plain-text form is checked by one table row: channel 1 (index 0 plus one) with 2 notes
    // and 4 events, at these exact column positions.
    const std::string text = run("info " + song_).out;
    EXPECT_NE(text.find("\n      1      2            4"), std::string::npos) << text;
}

TEST_F(Zpmplay, InfoFailures) {
    // A valid song cut to 30 bytes is the one case expected to load with a fault (exit 3) rather
    // than fail to load (exit 2).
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
    // In every failing case, length_ms is present and 0 and reason is non-empty, so scripts can
    // read the same keys as on success.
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
    // Two renders with identical arguments must give identical bytes: the render is deterministic.
    EXPECT_EQ(bytes_of(s16), bytes_of(again));

    SF_INFO a{}, b{};
    SNDFILE* fa = sf_open(s16.c_str(), SFM_READ, &a);
    SNDFILE* fb = sf_open(f32.c_str(), SFM_READ, &b);
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(a.frames, 44100 * 4);  // one second of song, three of tail
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(b.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    // The buffers hold two samples per frame because the output is stereo.
    std::vector<short> pcm(2 * static_cast<size_t>(a.frames));
    std::vector<float> fl(2 * static_cast<size_t>(b.frames));
    sf_readf_short(fa, pcm.data(), a.frames);
    // With normalisation off, floats come back exactly as stored, unscaled by libsndfile, so they
    // can be compared directly with the 16-bit file.
    sf_command(fb, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    sf_readf_float(fb, fl.data(), b.frames);
    sf_close(fa);
    sf_close(fb);
    double energy = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Each 16-bit sample must equal the matching float converted by to_pcm16 with scale 32768,
        // which shows both formats come from one mix. The sum of squares must exceed 1.0, which
        // rules out a silent render.
        ASSERT_EQ(pcm[i], to_pcm16(fl[i], 32768.0f)) << i;
        energy += double(fl[i]) * fl[i];
    }
    EXPECT_GT(energy, 1.0);
}

TEST_F(Zpmplay, RenderOptions) {
    const std::string out = (dir_ / "x.wav").string();
    // --seconds 0.5 at --rate 48000 gives 0.5 × 48000 = 24000 frames.
    ASSERT_EQ(run("render " + song_ + " -o " + out + " --seconds 0.5 --rate 48000").code, 0);
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    sf_close(f);
    EXPECT_EQ(info.frames, 24000);
    EXPECT_EQ(info.samplerate, 48000);
    // --start is in milliseconds. Starting at 500 of the song's 1000 ms with no tail leaves 0.5 s
    // at the default 44100 Hz, which is 22050 frames. info is filled again by the second sf_open.
    ASSERT_EQ(run("render " + song_ + " -o " + out + " --start 500 --tail 0").code, 0);
    f = sf_open(out.c_str(), SFM_READ, &info);
    sf_close(f);
    EXPECT_EQ(info.frames, 22050);
}

TEST_F(Zpmplay, RenderFailuresLeaveNoFile) {
    const int before = files_in_dir();
    const std::string out = (dir_ / "never.wav").string();
    // Exit codes: 1 for bad options, such as a rate outside 44100–96000 or an unknown format. The
    // next two runs give 2 for a song that cannot be loaded and 4 for an output that cannot be
    // created.
    EXPECT_EQ(run("render " + song_ + " -o " + out + " --rate 22050").code, 1);
    EXPECT_EQ(run("render " + song_ + " -o " + out + " --rate 96001").code, 1);
    EXPECT_EQ(run("render " + song_ + " -o " + out + " --format mp3").code, 1);
    EXPECT_EQ(run("render " + (dir_ / "missing.zpm").string() + " -o " + out).code, 2);
    EXPECT_EQ(run("render " + song_ + " -o " + (dir_ / "no" / "such" / "dir.wav").string()).code, 4);
    // An unchanged count shows that no output, partial file or temporary file was left in the
    // directory.
    EXPECT_EQ(files_in_dir(), before);
}

// The container comes from the extension or --type; each takes the sample
// formats it can store; everything is checked before a sample is rendered.
TEST_F(Zpmplay, RenderContainersAndSampleFormats) {
    const struct {
        std::string name, options;
        int code;
        // major and subtype are checked only for cases that succeed. Failing cases carry zeros,
        // which are never read.
        int major, subtype;   // of the file libsndfile reads back
    } cases[] = {
        {"a.wav", "", 0, SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"a.WAV", "--format s24", 0, SF_FORMAT_WAV, SF_FORMAT_PCM_24},
        {"a.flac", "", 0, SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {"b.flac", "--format s24", 0, SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
        {"a.ogg", "", 0, SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"a.opus", "--rate 48000", 0, SF_FORMAT_OGG, SF_FORMAT_OPUS},
        {"b.opus", "", 0, SF_FORMAT_OGG, SF_FORMAT_OPUS},   // at 48000 Hz, the one rate Opus takes
        {"b.ogg", "--quality 2.5", 0, SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"c.mp3", "--quality 0", 0, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
        {"a.mp3", "", 0, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
        {"named.audio", "--type flac", 0, SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {"c.flac", "--format f32", 1, 0, 0},
        {"c.ogg", "--format s16", 1, 0, 0},
        {"c.opus", "--rate 44100", 1, 0, 0},   // Opus takes 48000 Hz only
        {"i.wav", "--quality 5", 1, 0, 0},     // lossless: no quality to choose
        {"d.ogg", "--quality 11", 1, 0, 0},
        {"e.ogg", "--quality nan", 1, 0, 0},
        {"g.mp3", "--tag bogus=1", 1, 0, 0},
        {"h.mp3", "--tag title", 1, 0, 0},
        {"b.mp3", "--rate 96000", 1, 0, 0},
        {"a.xyz", "", 1, 0, 0},
        {"noext", "", 1, 0, 0},
        {"d.wav", "--type aiff", 1, 0, 0},
        {"e.wav", "--tail nan", 1, 0, 0},
        {"f.wav", "--seconds nan", 1, 0, 0},
        {"g.wav", "--seconds inf", 1, 0, 0},
        {"h.wav", "--start 1:75", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.options);
        const std::string out = (dir_ / c.name).string();
        // Each case renders only 0.25 s to keep the run short. The case's options come after -o,
        // so their position on the command line does not matter.
        EXPECT_EQ(run("render " + song_ + " --seconds 0.25 -o " + out + " " + c.options).code, c.code);
        if (c.code != 0) {
            // A refused case must not even create the output file, which matches all checks being
            // done before rendering.
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_TRUE(f) << sf_strerror(nullptr);
        sf_close(f);
        // SF_FORMAT_TYPEMASK isolates the container and SF_FORMAT_SUBMASK the sample encoding.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subtype);
        EXPECT_EQ(info.channels, 2);
        // Opus output must read back at 48000 Hz, even when no --rate was given.
        if (c.subtype == SF_FORMAT_OPUS) {
            EXPECT_EQ(info.samplerate, 48000);
        }
    }
}

// Every container that stores tags gets the song's title and the program
// that wrote it; --tag adds to them and replaces them, KEY= leaves one out.
TEST_F(Zpmplay, RenderTagsInEveryContainer) {
    for (const char* name : {"t.wav", "t.flac", "t.ogg", "t.opus", "t.mp3"}) {
        SCOPED_TRACE(name);
        const std::string out = (dir_ / name).string();
        // The single quotes make the shell pass 'Some One', space included, as one argument. The
        // key is given as lowercase artist and capitalised Album, and both must reach their tags.
        ASSERT_EQ(run("render " + song_ + " --seconds 0.5 -o " + out + " --tag artist='Some One' --tag Album=Boats").code, 0);
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_TRUE(f) << sf_strerror(nullptr);
        // sf_get_string returns null for an absent tag. The lambda turns that into an empty string
        // so a failed EXPECT_EQ prints something readable.
        const auto tag = [&](int type) {
            const char* text = sf_get_string(f, type);
            return std::string(text ? text : "");
        };
        EXPECT_EQ(tag(SF_STR_TITLE), "song");
        EXPECT_EQ(tag(SF_STR_ARTIST), "Some One");
        EXPECT_EQ(tag(SF_STR_ALBUM), "Boats");
        // Only the prefix of the comment is fixed; whatever follows "rendered by zpmplay " is not
        // checked.
        EXPECT_EQ(tag(SF_STR_COMMENT).rfind("rendered by zpmplay ", 0), 0u) << tag(SF_STR_COMMENT);
        sf_close(f);
    }
    const std::string out = (dir_ / "plain.wav").string();
    // title= replaces the default title, and comment= with an empty value removes the comment tag,
    // so it reads back as null. The software tag must still name zpmplay.
    ASSERT_EQ(run("render " + song_ + " --seconds 0.5 -o " + out + " --tag title=Other --tag comment=").code, 0);
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    EXPECT_STREQ(sf_get_string(f, SF_STR_TITLE), "Other");
    EXPECT_EQ(sf_get_string(f, SF_STR_COMMENT), nullptr);
    EXPECT_NE(std::string(sf_get_string(f, SF_STR_SOFTWARE)).find("zpmplay "), std::string::npos);
    sf_close(f);
}

// --quality runs from the smallest file (0) to the best sound (10) in every
// lossy format; without it each encoder uses its own default.
TEST_F(Zpmplay, RenderQualityTradesSizeForSound) {
    for (const char* type : {"ogg", "opus", "mp3"}) {
        SCOPED_TRACE(type);
        std::vector<uintmax_t> sizes;
        for (const char* quality : {"0", "10"}) {
            const std::string out = (dir_ / (std::string("q") + quality + "." + type)).string();
            // Each lossy type renders the whole song twice, at quality 0 and at quality 10, and
            // the two file sizes are recorded.
            ASSERT_EQ(run("render " + song_ + " -o " + out + " --quality " + quality).code, 0);
            sizes.push_back(fs::file_size(out));
        }
        // 4 × small < 3 × large means the best-quality file is more than a third larger. For
        // example, 30000 bytes at quality 0 requires more than 40000 bytes at quality 10.
        EXPECT_LT(4 * sizes[0], 3 * sizes[1]) << "at least a third larger at the best quality";
    }
}

// Outputs that are not regular files take WAV when their name has no
// extension, as standard output does; a terminal is refused.
TEST_F(Zpmplay, RenderToStreamsWithoutExtension) {
    const std::string file = (dir_ / "x.wav").string();
    ASSERT_EQ(run("render " + song_ + " --seconds 0.5 -o " + file).code, 0);
    // The reference render goes to a regular file named .wav. The streamed outputs below have no
    // extension, yet must reproduce these bytes exactly, header included.
    const std::vector<char> expected = bytes_of(file);
    // /dev/null is not a regular file and has no extension, so it too must be accepted and given
    // WAV.
    EXPECT_EQ(run("render " + song_ + " --seconds 0.5 -o /dev/null").code, 0);
    const Outcome standard = run("render " + song_ + " --seconds 0.5 -o /dev/stdout");
    EXPECT_EQ(standard.code, 0);
    EXPECT_EQ(std::vector<char>(standard.out.begin(), standard.out.end()), expected);
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The render runs in the background, writing into the FIFO, while cat drains the FIFO into the
    // pipe popen reads. wait $! makes the shell's exit status the render's own, so code reports
    // zpmplay rather than cat.
    const Outcome piped = run("render " + song_ + " --seconds 0.5 -o " + fifo + " & cat " + fifo + "; wait $!");
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(std::vector<char>(piped.out.begin(), piped.out.end()), expected);
}

TEST_F(Zpmplay, RenderRefusesATerminal) {
    for (const char* target : {"-", "/dev/stdout", "/dev/tty"}) {
        SCOPED_TRACE(target);
        int terminal = -1;
        // forkpty gives the child a pseudo-terminal as its controlling terminal and its standard
        // streams. As a result "-", /dev/stdout and /dev/tty all name a terminal.
        const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        // execl replaces the child with zpmplay. _exit(127) runs only if exec fails, and it skips
        // the exit handlers inherited from the test process.
        if (child == 0) {
            ::execl(std::getenv("ZPMPLAY"), "zpmplay", "render", song_.c_str(), "-o", target, nullptr);
            ::_exit(127);
        }
        std::string shown;
        char buf[4096];
        // Everything the program showed is collected from the master side until read returns 0 or
        // -1. On Linux, reading the master after the child closes the terminal fails with EIO.
        for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(terminal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(shown.find("is a terminal"), std::string::npos) << shown;
        // "RIFF" opens every WAV header, so its absence shows that no audio bytes were written
        // before the refusal.
        EXPECT_EQ(shown.find("RIFF"), std::string::npos) << "nothing binary reached the terminal";
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Threads the system cannot start (here: no address space for their stacks)
// only slow the render down: the same file, exit 0.
TEST_F(Zpmplay, ThreadsThatCannotStartWriteTheSameFile) {
    // Sanitizer builds are left out of this test. The reference render uses a single thread.
    const std::string one = (dir_ / "one.wav").string(), many = (dir_ / "many.wav").string();
    ASSERT_EQ(run("render " + song_ + " -o " + one + " --threads 1").code, 0);
    // ulimit -v caps virtual memory at 400000 KiB for the inner shell and the render only. 256
    // thread stacks cannot all fit under that cap, so some threads fail to start. The output must
    // still match the one-thread render byte for byte.
    const std::string cmd = "ulimit -v 400000; " + std::string(std::getenv("ZPMPLAY")) + " render " + song_ +
                            " -o " + many + " --threads 256 2>/dev/null";
    // std::system returns a wait status, which is decoded with the same macros as pclose's.
    const int status = std::system(("sh -c '" + cmd + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bytes_of(many), bytes_of(one));
}
#endif

// Standard output gets a whole file, header first: the same bytes as a
// file of that name would hold.
TEST_F(Zpmplay, RenderToStandardOutput) {
    const std::string file = (dir_ / "x.wav").string();
    ASSERT_EQ(run("render " + song_ + " -o " + file).code, 0);
    // "-" names standard output. The bytes written there must equal the file render, so the WAV
    // header is written whole, first, with its final sizes.
    const Outcome wav = run("render " + song_ + " -o -");
    EXPECT_EQ(wav.code, 0);
    const std::vector<char> expected = bytes_of(file);
    EXPECT_EQ(std::vector<char>(wav.out.begin(), wav.out.end()), expected);
    const Outcome flac = run("render " + song_ + " -o - --type flac --seconds 0.5");
    EXPECT_EQ(flac.code, 0);
    // "fLaC" opens every FLAC stream, which shows that --type chooses the container when there is
    // no file name to take it from.
    EXPECT_EQ(flac.out.substr(0, 4), "fLaC");
}

TEST_F(Zpmplay, RenderStartTakesMinutesAndSeconds) {
    const std::string a = (dir_ / "a.wav").string(), b = (dir_ / "b.wav").string();
    ASSERT_EQ(run("render " + song_ + " -o " + a + " --start 500 --tail 0").code, 0);
    ASSERT_EQ(run("render " + song_ + " -o " + b + " --start 0:00.5 --tail 0").code, 0);
    // 500 as milliseconds and 0:00.5 as minutes and seconds must pick the same start, which the
    // identical files prove.
    EXPECT_EQ(bytes_of(a), bytes_of(b));
}

// One file per channel with notes, each the song with only that channel.
TEST_F(Zpmplay, RenderStems) {
    // Notes on channels 0 and 3 become stems named ch01 and ch04. Each name is the song file's
    // stem plus the channel index plus one, written with two digits.
    const std::string two = write("two.zpm", test::SongBuilder()
                                                 .note(0, 0, 60, 100)
                                                 .note(0, 480, 60, 0)
                                                 .note(3, 0, 67, 100)
                                                 .note(3, 480, 67, 0)
                                                 .build());
    const std::string stems = (dir_ / "stems").string();
    // The stems folder does not exist beforehand, so --stems must create it.
    ASSERT_EQ(run("render " + two + " --stems " + stems + " --tail 0.5").code, 0);
    std::vector<std::string> names;
    // Directory iteration order is unspecified, so the names are sorted before comparing.
    for (const auto& e : fs::directory_iterator(stems)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"two-ch01.wav", "two-ch04.wav"}));
    // A song of one channel: its stem is the song.
    const std::string whole = (dir_ / "whole.wav").string();
    ASSERT_EQ(run("render " + song_ + " -o " + whole + " --tail 0.5").code, 0);
    // The stems folder is reused here. The one-channel song's only stem must equal its whole
    // render with the same tail.
    ASSERT_EQ(run("render " + song_ + " --stems " + stems + " --tail 0.5").code, 0);
    EXPECT_EQ(bytes_of((fs::path(stems) / "song-ch01.wav").string()), bytes_of(whole));
    // Asking for --stems and -o together is refused with exit 1.
    EXPECT_EQ(run("render " + song_ + " --stems " + stems + " -o " + whole).code, 1) << "one or the other";
}

// A set of stems is written whole or not at all: when one stem cannot be
// written, the stems written before it do not replace the folder's old
// ones, and no temporary file stays.
TEST_F(Zpmplay, StemsFailAsAWhole) {
    // Channels 0, 3 and 6 would give stems ch01, ch04 and ch07, in that order.
    const std::string three = write("three.zpm", test::SongBuilder()
                                                     .note(0, 0, 60, 100)
                                                     .note(0, 480, 60, 0)
                                                     .note(3, 0, 67, 100)
                                                     .note(3, 480, 67, 0)
                                                     .note(6, 0, 72, 100)
                                                     .note(6, 480, 72, 0)
                                                     .build());
    const fs::path stems = dir_ / "stems";
    // A directory occupying the second stem's name makes that stem impossible to write.
    fs::create_directories(stems / "three-ch04.wav");   // the second stem cannot be written
    std::ofstream(stems / "three-ch01.wav") << "the old stem";
    // A stem that cannot be written exits 4, as an unwritable -o output does.
    EXPECT_EQ(run("render " + three + " --stems " + stems.string() + " --tail 0.1").code, 4);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(stems)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the two pre-existing entries remain: no ch07 stem and no temporary file.
    EXPECT_EQ(names, (std::vector<std::string>{"three-ch01.wav", "three-ch04.wav"}));
    const std::vector<char> kept = bytes_of((stems / "three-ch01.wav").string());
    EXPECT_TRUE(std::string(kept.begin(), kept.end()) == "the old stem") << "the stem was replaced";
}

TEST_F(Zpmplay, InfoTakesSeveralFiles) {
    // The missing file sits between two good ones, so the output shows whether processing
    // continues after a failure.
    const Outcome r = run("info --json " + song_ + " " + (dir_ / "missing.zpm").string() + " " + song_);
    // --json with several files prints an array in input order. The exit code is the first
    // failure's, 2 here, even though a later file loads.
    EXPECT_EQ(r.code, 2) << "the first failure's code";
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0]["result"], "loaded");
    EXPECT_EQ(j[1]["result"], "not_loaded");
    EXPECT_EQ(j[2]["length_ms"], 1000);
    const Outcome text = run("info " + song_ + " " + song_);
    EXPECT_EQ(text.code, 0);
    // Two blocks of equal length plus one blank line between them give an odd number of newlines.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n') % 2, 1) << "two blocks and a blank line between";
}

// File names are bytes: one that is not UTF-8 is shown, not fatal.
TEST_F(Zpmplay, InfoJsonTakesNamesThatAreNotUtf8) {
    // The name contains byte 0xE9 on its own, which is not valid UTF-8. The JSON "file" field must
    // carry U+FFFD, encoded as EF BF BD, in its place, so the output stays valid JSON.
    const std::string odd = write("caf\xe9.zpm", bytes_as_vector(song_));
    // The single quotes stop the shell from changing the name's bytes.
    const Outcome r = run("info --json '" + odd + "'");
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(nlohmann::json::parse(r.out)["file"].get<std::string>().find("caf\xef\xbf\xbd.zpm"), std::string::npos);
    // A non-UTF-8 name for a missing file must still produce parseable JSON with not_loaded and
    // exit 2.
    const Outcome missing = run("info --json '" + (dir_ / "gone\xff.zpm").string() + "'");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(nlohmann::json::parse(missing.out)["result"], "not_loaded");
}

TEST_F(Zpmplay, EndlessInputsAreRefusedAtOnce) {
    // /dev/zero never ends. Both verbs must give up with exit 2 rather than read forever, and
    // render must leave no output file.
    EXPECT_EQ(run("info /dev/zero").code, 2);
    EXPECT_EQ(run("render /dev/zero -o " + (dir_ / "x.wav").string()).code, 2);
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
}

#ifdef ZPMTOOL_EXE
// zpmtool's standard output for args; it must succeed.
std::string tool(const std::string& args) {
    // A nonzero exit is recorded as a failure, but the output is still returned so the caller's
    // own checks also run.
    const Outcome r = shell(std::string(ZPMTOOL_EXE) + " " + args + " 2>/dev/null");
    EXPECT_EQ(r.code, 0) << args;
    return r.out;
}

// "Notes" are struck notes in zpmplay info, zpmtool dump and zpmtool build:
// releases are note events too, and velocities are stored as differences.
TEST_F(Zpmplay, NotesAreCountedAlikeByEveryTool) {
    const struct Case {
        const char* name;
        std::vector<uint8_t> song;
        // struck is the expected count of strikes. A re-strike before a release counts twice,
        // releases count nothing, and the 200 and 1 velocities must still count as two strikes.
        int struck;
    } cases[] = {
        {"two notes, two releases", test::SongBuilder().note(0, 0, 60, 100).note(0, 480, 60, 0)
                                        .note(1, 0, 64, 90).note(1, 480, 64, 0).build(), 2},
        {"re-struck before release", test::SongBuilder().note(0, 0, 60, 100).note(0, 10, 60, 100)
                                         .note(0, 20, 60, 0).build(), 2},
        {"velocities that wrap", test::SongBuilder().note(0, 0, 60, 200).note(0, 5, 61, 1)
                                     .note(0, 9, 60, 0).note(0, 9, 61, 0).build(), 2},
        {"releases only", test::SongBuilder().note(3, 0, 60, 0).note(3, 5, 61, 0).build(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes to the same path, overwriting the previous case's song.
        const std::string song = write("count.zpm", c.song);
        const auto info = nlohmann::json::parse(run("info --json " + song).out);
        EXPECT_EQ(info["notes"], c.struck);
        const auto dump = nlohmann::json::parse(tool("dump --json " + song));
        int dumped = 0;
        // dump gives no total, so its per-channel notes_struck values are summed to compare with
        // info's song-wide notes.
        for (const auto& ch : dump["channels"]) dumped += ch["notes_struck"].get<int>();
        EXPECT_EQ(dumped, c.struck);
    }

    // Built from MIDI: the count build reports is the one info shows.
    using zpm::authoring::test::smf;
    using zpm::authoring::test::track;
    const auto mid = smf(0, 480, {track({0x00, 0x90, 60, 100, 0x00, 0x90, 64, 100, 0x83, 0x60, 0x80, 60, 0,
                                         0x00, 0x90, 64, 0, 0x00, 0x90, 67, 80, 0x10, 0x80, 67, 0})});
    const std::string midi = write("three.mid", mid);
    const std::string built = (dir_ / "three.zpm").string();
    // The verbose build summary must report the same note count, 3, that info later reads from the
    // built song.
    const std::string summary = tool("build " + midi + " -v -o " + built);
    EXPECT_NE(summary.find(" 3 notes"), std::string::npos) << summary;
    EXPECT_EQ(nlohmann::json::parse(run("info --json " + built).out)["notes"], 3);
}

// A MIDI file that starts with a rest keeps it: the song plays its first
// note at the note's tick, and build, dump and info give one length.
TEST_F(Zpmplay, ARestAtTheStartIsKeptAndEveryToolGivesOneLength) {
    using zpm::authoring::test::smf;
    using zpm::authoring::test::track;
    const struct Case {
        const char* name;
        std::vector<uint8_t> midi;
        int length_ms;
    } cases[] = {
        // 960 ticks of rest, then a quarter note: 1.5 s at 120 bpm.
        {"rest", smf(0, 480, {track({0x87, 0x40, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0})}), 1500},
        // The tempo halves after 480 ticks of the rest: 0.5 s + 1 s + 1 s.
        {"tempo change in the rest", smf(0, 480, {track({0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,
                                                          0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0})}), 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string midi = write("rest.mid", c.midi);
        const std::string built = (dir_ / "rest.zpm").string();
        char seconds[32];
        // The expected text is formatted like build's verbose summary: 1500 ms becomes ", 1.5 s,"
        // and 2500 ms becomes ", 2.5 s,".
        std::snprintf(seconds, sizeof seconds, ", %.1f s,", c.length_ms / 1000.0);
        EXPECT_NE(tool("build " + midi + " -v -o " + built).find(seconds), std::string::npos);
        EXPECT_EQ(nlohmann::json::parse(run("info --json " + built).out)["length_ms"], c.length_ms);
        // An exact double comparison is valid here because 1.5 and 2.5 are exactly representable.
        EXPECT_DOUBLE_EQ(nlohmann::json::parse(tool("dump --json " + built))["seconds"].get<double>(),
                         c.length_ms / 1000.0);
    }
}
#endif

}  // namespace
}  // namespace zpm
