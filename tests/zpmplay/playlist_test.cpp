// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Playlists as arguments: what a list names, and lists that go wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/zpmplay/exit_codes.h"
#include "tools/zpmplay/playlist.h"

namespace zpm::tools {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Checks how playlists given as arguments turn into song paths. parse_playlist works on text
// alone: it skips comments, blank lines, CR LF endings and a byte-order mark, joins relative
// entries to the list's folder, and reports URLs as problems. The PlaylistFiles fixture writes
// real lists into a per-test temporary folder, so expand_arguments can be checked for lists
// expanded in place, unreadable lists and lists that leave nothing to play, along with the exit
// code each outcome sets. The exit-code table shared by the programs is checked last.
TEST(Playlist, Parsing) {
    const struct {
        const char* what;
        std::string text;
        Names entries;
        size_t problems;
    } cases[] = {
        {"plain", "a.zpm\nb.zpm\n", {"/lists/a.zpm", "/lists/b.zpm"}, 0},
        {"comments and extended lines", "#EXTM3U\n#EXTINF:123,Song\na.zpm\n# note\n", {"/lists/a.zpm"}, 0},
        {"blank lines, blanks and CR LF", "\r\n  a.zpm  \r\n\t\r\nb.zpm", {"/lists/a.zpm", "/lists/b.zpm"}, 0},
        {"byte-order mark", "\xEF\xBB\xBF" "a.zpm\n", {"/lists/a.zpm"}, 0},
        {"absolute and nested paths", "/music/x.zpm\nsub/y.zpm\n../z.zpm\n",
         {"/music/x.zpm", "/lists/sub/y.zpm", "/lists/../z.zpm"}, 0},
        {"UTF-8 names", "Grüße/Ünïcödé ♪.zpm\n", {"/lists/Grüße/Ünïcödé ♪.zpm"}, 0},
        {"URLs are not files", "http://example.org/a.zpm\nfile:///b.zpm\nc.zpm\n", {"/lists/c.zpm"}, 2},
        {"empty", "", {}, 0},
    };
    // Every case is parsed as if read from /lists/list.m3u, so relative entries gain the "/lists/"
    // prefix. "../" is kept as written, not resolved. URL lines are counted in problems and never
    // returned as entries.
    for (const auto& c : cases) {
        Names problems;
        EXPECT_EQ(parse_playlist(c.text, "/lists/list.m3u", problems), c.entries) << c.what;
        EXPECT_EQ(problems.size(), c.problems) << c.what;
    }
    // A list in the current folder names its songs as written.
    Names problems;
    // A list path with no folder gives entries with no prefix.
    EXPECT_EQ(parse_playlist("a.zpm\n", "list.m3u8", problems), Names{"a.zpm"});
}

TEST(Playlist, KnownByItsExtension) {
    const struct {
        const char* path;
        bool list;
    } cases[] = {{"a.m3u", true}, {"a.M3U8", true}, {"dir.m3u/a.zpm", false}, {"a.zpm", false}, {"m3u", false}};
    // The extension is matched without regard to case and only at the end of the path; ".m3u"
    // inside a folder name, or a bare "m3u", does not count.
    for (const auto& c : cases) EXPECT_EQ(is_playlist(c.path), c.list) << c.path;
}

class PlaylistFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so runs at the same time do
        // not share files.
        dir_ = fs::temp_directory_path() / ("zpmplay-lists-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes the text in binary mode, so CR LF and byte-order-mark bytes reach the file unchanged,
    // and returns the full path.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream((dir_ / name).string(), std::ios::binary) << text;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

TEST_F(PlaylistFiles, ExpandsListsInPlace) {
    write("sub/inner.m3u", "c.zpm\n");
    const std::string outer = write("outer.m3u8", "a.zpm\nsub/inner.m3u\nb.zpm\n");
    // The list's entries replace it at its place among the arguments, and the inner list's "c.zpm"
    // resolves against sub/, the inner list's own folder. Song arguments such as first.zpm are
    // passed through even though no such file exists.
    const PlaylistResult r = expand_arguments({"first.zpm", outer, "last.zpm"});
    EXPECT_EQ(r.files, (Names{"first.zpm", (dir_ / "a.zpm").string(), (dir_ / "sub" / "c.zpm").string(),
                              (dir_ / "b.zpm").string(), "last.zpm"}));
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.exit_code, kExitOk);
}

TEST_F(PlaylistFiles, ListsThatCannotBeReadAreSaid) {
    // A list that names itself ends with "nested too deep" rather than recursing forever.
    const std::string self = write("self.m3u", "self.m3u\n");
    // A folder with a list's extension must be reported as unreadable, like a missing list.
    fs::create_directories(dir_ / "folder.m3u");
    const struct {
        std::string list;
        const char* reason;
    } cases[] = {
        {(dir_ / "missing.m3u").string(), "missing.m3u: "},
        {self, "nested too deep"},
        {(dir_ / "folder.m3u").string(), "folder.m3u: "},
    };
    for (const auto& c : cases) {
        const PlaylistResult r = expand_arguments({c.list, "song.zpm"});
        // A failed list is dropped with one problem line, the other arguments are kept, and the
        // exit code becomes kExitNotLoaded.
        EXPECT_EQ(r.files, Names{"song.zpm"}) << c.list;
        ASSERT_EQ(r.problems.size(), 1u) << c.list;
        EXPECT_NE(r.problems[0].find(c.reason), std::string::npos) << r.problems[0];
        EXPECT_EQ(r.exit_code, kExitNotLoaded);
    }
}

// Lists that leave nothing to play say so, and the run fails; beside a
// song, an empty list is only a note.
TEST_F(PlaylistFiles, NothingToPlayIsSaid) {
    const std::string empty = write("empty.m3u", "#EXTM3U\n\n# nothing here\n");
    const std::string urls = write("urls.m3u8", "http://example.org/a.zpm\nhttps://example.org/b.zpm\n");
    const struct {
        Names args;
        Names files;
        std::vector<std::string> problems;   // a part of each line, in order
        int exit_code;
    } cases[] = {
        {{empty}, {}, {"empty.m3u: lists no song files", "nothing to play"}, kExitNotLoaded},
        {{urls}, {}, {"http://example.org/a.zpm: not a file", "https://example.org/b.zpm: not a file",
                      "urls.m3u8: lists no song files", "nothing to play"}, kExitNotLoaded},
        {{empty, "song.zpm"}, {"song.zpm"}, {"empty.m3u: lists no song files"}, kExitOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const PlaylistResult r = expand_arguments(c.args);
        EXPECT_EQ(r.files, c.files);
        ASSERT_EQ(r.problems.size(), c.problems.size());
        for (size_t k = 0; k < c.problems.size(); ++k)
            EXPECT_NE(r.problems[k].find(c.problems[k]), std::string::npos) << r.problems[k];
        EXPECT_EQ(r.exit_code, c.exit_code);
    }
}

TEST(ExitCodes, OneTableForEveryProgram) {
    const struct {
        int code, expected;
    } cases[] = {
        {kExitOk, 0}, {kExitUsage, 1}, {kExitNotLoaded, 2}, {kExitLoadFault, 3}, {kExitOutput, 4},
        {kExitInterrupted, 130}, {cli::exit_code_of_signal(15), 143}, {cli::exit_code_of_signal(1), 129},
        {exit_code_of(ZPM_OK), 0}, {exit_code_of(ZPM_NOT_LOADED), 2}, {exit_code_of(ZPM_LOAD_FAULT), 3},
        {first_failure(kExitOk, kExitLoadFault), 3}, {first_failure(kExitNotLoaded, kExitOutput), 2},
    };
    // Signal exits are 128 plus the signal number: 15 gives 143 and 1 gives 129. first_failure
    // keeps the first code that is not kExitOk.
    for (const auto& c : cases) EXPECT_EQ(c.code, c.expected);
}

}  // namespace
}  // namespace zpm::tools
