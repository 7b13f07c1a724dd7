// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/module_convert.h"
#include "old_module.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::OldModuleSpec;

namespace fs = std::filesystem;

// Every run given an input file prints these lines first, even when the input cannot be opened or
// the conversion fails.
const char* const kTableLines =
    "sound size: 89\n"
    "size of version 0 sound bank: 68 params, 12 globals\n"
    "size of version 1 sound bank: 78 params, 21 globals\n"
    "size of version 2 sound bank: 82 params, 21 globals\n"
    "size of version 3 sound bank: 83 params, 21 globals\n"
    "size of version 4 sound bank: 83 params, 22 globals\n"
    "size of version 5 sound bank: 85 params, 22 globals\n"
    "size of version 6 sound bank: 89 params, 23 globals\n";

// code is the exit status, or -1 when the process did not exit normally.
struct Outcome {
    int code;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string; no error is raised.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> bytes_of(const fs::path& p) {
    const std::string s = slurp(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Creates or truncates the file and writes the bytes exactly.
void put(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Applies POSIX single-quote escaping for the shell. Each ' becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Conzpm : public ::testing::Test {
protected:
    // Requires ZPM_BINARY_DIR to point at a build containing converter/conzpm. mkdtemp replaces
    // the XXXXXX in place, which is why it gets the string's writable buffer.
    void SetUp() override {
        const char* bin = std::getenv("ZPM_BINARY_DIR");
        ASSERT_NE(bin, nullptr) << "ZPM_BINARY_DIR is not set";
        program_ = fs::path(bin) / "converter" / "conzpm";
        ASSERT_TRUE(fs::exists(program_)) << program_;
        std::string templ = (fs::temp_directory_path() / "conzpm-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the program in the test's folder with the arguments as given.
    Outcome run(const std::vector<std::string>& args, const fs::path& tool = {}) const {
        // Changes into the test folder first, so relative arguments and output names resolve
        // there. Every part of the command is quoted.
        std::string cmd = "cd " + quoted(dir_.string()) + " && " + quoted((tool.empty() ? program_ : tool).string());
        for (const auto& a : args) cmd += " " + quoted(a);
        cmd += " >" + quoted((dir_ / ".out").string()) + " 2>" + quoted((dir_ / ".err").string());
        const int status = std::system(cmd.c_str());
        // WEXITSTATUS is only meaningful after WIFEXITED; a signal or a shell failure gives -1.
        Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ / ".out"), slurp(dir_ / ".err")};
        // The capture files are removed so files() and the before-and-after comparisons see only
        // the test's own files.
        fs::remove(dir_ / ".out");
        fs::remove(dir_ / ".err");
        return r;
    }

    // Lists files and directories under the folder, relative to it and sorted, so comparisons do
    // not depend on traversal order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) names.push_back(fs::relative(e.path(), dir_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path program_;
    fs::path dir_;
};

// One patch; program_bytes stays at its default {0}, so there is one program change to patch 0.
std::vector<uint8_t> version_zero_song() {
    return test::old_module(OldModuleSpec(0, {test::FullPatch{test::simple_patch().params, {}}}));
}

// Without an input, only the usage goes to stdout, with exit code 1.
TEST_F(Conzpm, NoArgumentPrintsTheUsage) {
    const Outcome r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\nCONZPM\n\nUsage: conzpm <infile> [outfile]\n\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Conzpm, HelpListsTheExitCodes) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* line : {"  2  infile cannot", "  3  the module is damaged", "  4  the module holds no patch data",
                             "  5  the module was written by no known", "  6  the output file cannot be written"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// The output name inserts _new before the extension. The input must stay byte-identical and be the
// only other file.
TEST_F(Conzpm, ConvertsBesideTheInput) {
    const auto old = version_zero_song();
    put(dir_ / "song.zpm", old);
    const Outcome r = run({"song.zpm"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kTableLines) + "writing song_new.zpm...\n");
    EXPECT_EQ(r.err, "");
    const ConvertResult expected = convert_module(old.data(), old.size());
    EXPECT_EQ(bytes_of(dir_ / "song_new.zpm"), expected.bytes);
    EXPECT_EQ(files(), (std::vector<std::string>{"song.zpm", "song_new.zpm"}));
    EXPECT_EQ(bytes_of(dir_ / "song.zpm"), old);
}

// _new goes before the last dot in the whole path. "my.mods/song" therefore becomes
// "my_new.mods/song", which is why that folder is created. A name without a dot gets _new at its
// end, and arguments after the output name are ignored.
TEST_F(Conzpm, OutputNameForms) {
    const auto old = version_zero_song();
    fs::create_directories(dir_ / "my.mods");
    fs::create_directories(dir_ / "my_new.mods");
    put(dir_ / "my.mods" / "song", old);
    put(dir_ / "plain", old);
    put(dir_ / "-dash.zpm", old);
    const struct { std::vector<std::string> args; const char* written; } cases[] = {
        {{"my.mods/song"}, "my_new.mods/song"},
        {{"plain"}, "plain_new"},
        {{"plain", "chosen.zpm", "ignored"}, "chosen.zpm"},
        // After --, names that start with '-' are names.
        {{"--", "-dash.zpm"}, "-dash_new.zpm"},
        {{"--", "-dash.zpm", "-out.zpm"}, "-out.zpm"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, std::string(kTableLines) + "writing " + c.written + "...\n");
        EXPECT_TRUE(fs::exists(dir_ / c.written)) << c.written;
    }
}

// Converting an already-converted file gives the same bytes plus four zero bytes at the end.
TEST_F(Conzpm, SecondRunOnlyAppendsFourZeroBytes) {
    put(dir_ / "a.zpm", version_zero_song());
    ASSERT_EQ(run({"a.zpm", "b.zpm"}).code, 0);
    ASSERT_EQ(run({"b.zpm", "c.zpm"}).code, 0);
    auto b = bytes_of(dir_ / "b.zpm");
    b.insert(b.end(), 4, 0);
    EXPECT_EQ(bytes_of(dir_ / "c.zpm"), b);
}

TEST_F(Conzpm, FailuresExplainAndLeaveNoFile) {
    auto no_programs = test::old_module(OldModuleSpec(0, {test::FullPatch{test::simple_patch().params, {}}}).programs({}));
    auto unknown = version_zero_song();
    // Patch map with an offset table of patch 0 only, and globals of 13 bytes.
    const size_t map = test::patch_map_offset(unknown);
    // For version 0 the 12 global bytes end four bytes before the map. The inserted byte makes 13,
    // and the size field at map - 4 - 12 - 4 is set to match. No version in the table has 13
    // globals.
    unknown.insert(unknown.begin() + static_cast<long>(map) - 4, 0);
    unknown[map - 4 - 12 - 4] = 13;
    auto damaged = version_zero_song();
    // Cutting 20 bytes from the end truncates the patch map, which gives exit code 3.
    damaged.resize(damaged.size() - 20);
    put(dir_ / "empty.zpm", {});
    put(dir_ / "noprog.zpm", no_programs);
    put(dir_ / "unknown.zpm", unknown);
    put(dir_ / "damaged.zpm", damaged);
    put(dir_ / "good.zpm", version_zero_song());

    // Each failure must exit with its code and print exactly one stderr line, starting with the
    // reason.
    const struct { std::vector<std::string> args; int code; const char* reason; } cases[] = {
        {{"missing.zpm"}, 2, "conzpm: missing.zpm: cannot open"},
        {{"empty.zpm"}, 2, "conzpm: empty.zpm: the file is empty"},
        {{"damaged.zpm"}, 3, "conzpm: damaged.zpm: the patch map runs past the end of the file"},
        {{"noprog.zpm"}, 4, "conzpm: noprog.zpm: the module holds no program changes"},
        {{"unknown.zpm"}, 5, "conzpm: unknown.zpm: the module was written by no known synthesizer version"},
        {{"good.zpm", "no/such/folder/out.zpm"}, 6, "conzpm: no/such/folder/out.zpm: cannot create"},
    };
    const auto before = files();
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Only the unwritable-output case gets as far as announcing the write.
        const std::string expected_out =
            std::string(kTableLines) + (c.code == 6 ? "writing no/such/folder/out.zpm...\n" : "");
        EXPECT_EQ(r.out, expected_out) << c.args[0];
    }
    // No case may leave a file behind, not even a partial output for code 6.
    EXPECT_EQ(files(), before);
}

// Damage the conversion does not touch: the module would still not load
// once converted. That is a failure, with no output left.
TEST_F(Conzpm, AModuleThatStillWouldNotLoadIsDamaged) {
    // Stores v little-endian, lowest byte first, over four bytes at offset at.
    auto write_i32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(uint32_t(v) >> (8 * k));
    };
    auto no_division = version_zero_song();
    write_i32(no_division, 0, 0);
    // One text "ae": the block ends with its offset and "ae\0".
    auto text_outside = test::old_module(OldModuleSpec(0, {test::FullPatch{test::simple_patch().params, {}}}).text("ae"));
    // The text's 4-byte offset lies just before the 3 bytes "ae\0"; setting it to 100000 points
    // past the end of the image.
    write_i32(text_outside, text_outside.size() - 3 - 4, 100000);
    // A current module is copied as it stands, its patches unread.
    auto mods_past_end = test::old_module(
        OldModuleSpec(6, {test::FullPatch{test::simple_patch().params, {{{1, 64, 5}}}}}));
    // old_index(89, 6) counts every current parameter, 89, so the byte written lies 4 + 89 bytes
    // past the start of the patch map.
    mods_past_end[test::patch_map_offset(mods_past_end) + 4 + size_t(test::old_index(89, 6))] = 200;
    put(dir_ / "division.zpm", no_division);
    put(dir_ / "text.zpm", text_outside);
    put(dir_ / "mods.zpm", mods_past_end);
    const auto before = files();
    for (const char* name : {"division.zpm", "text.zpm", "mods.zpm"}) {
        SCOPED_TRACE(name);
        const Outcome r = run({name, "out.zpm"});
        EXPECT_EQ(r.code, 3);
        // All three must exit with code 3 and the prefix stating that players would refuse the
        // converted module. No output file may be created.
        EXPECT_EQ(r.err.rfind(std::string("conzpm: ") + name + ": even converted, players refuse it: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(files(), before);
    }
}

// The failure happens before any write, so a file already at the output name keeps its bytes.
TEST_F(Conzpm, FailureKeepsAnExistingOutputFile) {
    put(dir_ / "empty.zpm", {});
    put(dir_ / "empty_new.zpm", {1, 2, 3});
    EXPECT_EQ(run({"empty.zpm"}).code, 2);
    EXPECT_EQ(bytes_of(dir_ / "empty_new.zpm"), (std::vector<uint8_t>{1, 2, 3}));
}

// The old 100000-byte file must not survive past the new end. Its owner and group permissions must
// also be unchanged afterwards.
TEST_F(Conzpm, ReplacesAnExistingOutputWhole) {
    put(dir_ / "song.zpm", version_zero_song());
    put(dir_ / "song_new.zpm", std::vector<uint8_t>(100000, 0xAA));
    fs::permissions(dir_ / "song_new.zpm", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(run({"song.zpm"}).code, 0);
    const auto old = version_zero_song();
    EXPECT_EQ(bytes_of(dir_ / "song_new.zpm"), convert_module(old.data(), old.size()).bytes);
    EXPECT_EQ(fs::status(dir_ / "song_new.zpm").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Conzpm, ConvertedSongRendersThroughZpmplay) {
    // SetUp has already asserted that ZPM_BINARY_DIR is set.
    const fs::path zpmplay = fs::path(std::getenv("ZPM_BINARY_DIR")) / "tools" / "zpmplay";
    if (!fs::exists(zpmplay)) GTEST_SKIP() << "zpmplay is not built";
    put(dir_ / "old.zpm", version_zero_song());
    // zpmplay plays an old module converted in memory, says so, and writes
    // nothing beside it.
    // Both files get the same title, so that they can be compared byte for byte.
    const Outcome in_memory =
        run({"render", "old.zpm", "-o", "old.wav", "--format", "s16", "--tail", "0", "--tag", "title=song"}, zpmplay);
    EXPECT_EQ(in_memory.code, 0) << in_memory.err;
    EXPECT_NE(in_memory.err.find("old.zpm: a module of the older sound-bank version 0, converted in memory"),
              std::string::npos) << in_memory.err;
    EXPECT_FALSE(fs::exists(dir_ / "old_new.zpm"));
    ASSERT_EQ(run({"old.zpm"}).code, 0);
    const Outcome r =
        run({"render", "old_new.zpm", "-o", "new.wav", "--format", "s16", "--tail", "0", "--tag", "title=song"}, zpmplay);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto wav = bytes_of(dir_ / "new.wav");
    // The samples are the data chunk, the file's last one, after the header
    // and the tags.
    size_t data = 12;
    // Skips the 12-byte RIFF header. Each chunk then has an 8-byte header, a 4-byte id and a
    // little-endian 32-bit size, so the loop jumps 8 + size until it finds "data".
    while (data + 8 <= wav.size() && std::string(wav.begin() + data, wav.begin() + data + 4) != "data")
        data += 8 + (wav[data + 4] | wav[data + 5] << 8 | wav[data + 6] << 16 | size_t(wav[data + 7]) << 24);
    ASSERT_LT(data + 8, wav.size());
    // Half a second (the song's length) of 16-bit stereo at 44100 Hz, and not silent.
    EXPECT_EQ(wav.size() - data - 8, 22050u * 4);
    EXPECT_TRUE(std::any_of(wav.begin() + data + 8, wav.end(), [](uint8_t b) { return b != 0; }));
    // Both renders use the same title tag, so the headers match as well as the samples.
    EXPECT_EQ(bytes_of(dir_ / "old.wav"), wav) << "the same song as the converted file";
}

}  // namespace
}  // namespace zpm
