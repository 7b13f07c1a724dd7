// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Bad input at the command line: every tool answers a missing, unreadable,
// empty or foreign input file and an output path it cannot write with a
// message that names the file and a non-zero exit code, and leaves no output
// file behind (not even a partial or temporary one).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/song_builder.h"

namespace zpm {
namespace {

namespace fs = std::filesystem;

// A format-0 MIDI file: program 0, one quarter note of middle C.
const std::vector<uint8_t> kMidi = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
    'M', 'T', 'r', 'k', 0, 0, 0, 16,
    0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
const char* const kBank = R"({"patches": [{"name": "plain", "programs": [0]}]})";

struct Outcome {
    int exit_code;     // -1 when the program did not end normally
    std::string out, err;
};

// Wraps an argument in single quotes for the shell, writing each embedded quote as '\'' (close,
// escaped quote, reopen); a'b becomes 'a'\''b'. The work paths hold spaces ("a folder", "no such
// file.zpm"), so every argument goes through here.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads a whole file as bytes; a file that cannot be opened yields an empty string, which is what
// run sees for stdout when the caller redirected it elsewhere.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tools are found under ZPM_BINARY_DIR, or the current directory when it is unset; conzpm sits in
// the converter folder and every other tool in tools.
fs::path tool_path(const std::string& tool) {
    const char* bin = std::getenv("ZPM_BINARY_DIR");
    const fs::path root = bin ? bin : ".";
    if (tool == "conzpm") return root / "converter" / "conzpm";
    return root / "tools" / tool;
}

// One invocation that must fail; args may hold placeholders, which run expands before building the
// command line.
struct BadCase {
    std::string tool;
    std::vector<std::string> args;
    std::string named;   // placeholder whose file name the message must show
};

// Each test gets its own temporary folder whose name holds the process id and the test name, so
// tests running in parallel never share input or output files.
class ToolInput : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zpm-robustness-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run that ended early is cleared first, so the listings
        // compared later start from the inputs written here alone.
        fs::remove_all(dir_);
        // "a folder" is the @folder input: a path that exists but is a directory.
        fs::create_directories(dir_ / "work" / "a folder");
        // A program change, so that the converter finds patch data.
        write("song.zpm", test::SongBuilder().program(0, 0, 0).note(0, 0, 60, 100).note(0, 480, 60, 0).build());
        write("tune.mid", kMidi);
        write("bank.json", std::string(kBank));
        write("empty.zpm", std::string());
        write("notes.txt", std::string("These are not the bytes you are looking for.\n"));
        // 1e999 is beyond the range of a double, so a parser that reads it as a number gets
        // infinity or a range error.
        write("huge.json", std::string(R"({"patches": [{"name": "plain", "programs": [0]}], "globals": {"Reverb": {"LowCut": 1e999}}})"));
    }
    void TearDown() override { fs::remove_all(dir_); }

    template <typename Bytes>
    void write(const std::string& name, const Bytes& bytes) {
        // Inputs go under work, which listing scans; the stdout and stderr capture files sit one
        // level up in dir_, so they never count as files a tool left behind.
        std::ofstream out(dir_ / "work" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Placeholders: @song @midi @bank (good inputs), @missing, @folder,
    // @empty, @text, @unreadable (bad inputs), @out (an output that must not
    // appear), @nofolder (an output in a folder that does not exist).
    std::string expand(const std::string& arg) const {
        const fs::path w = dir_ / "work";
        if (arg == "@song") return (w / "song.zpm").string();
        if (arg == "@midi") return (w / "tune.mid").string();
        if (arg == "@bank") return (w / "bank.json").string();
        if (arg == "@missing") return (w / "no such file.zpm").string();
        if (arg == "@folder") return (w / "a folder").string();
        if (arg == "@empty") return (w / "empty.zpm").string();
        if (arg == "@text") return (w / "notes.txt").string();
        if (arg == "@huge") return (w / "huge.json").string();   // a number beyond a double
        // A file that opens but cannot be read: the program's own memory
        // at address 0 (chmod cannot lock root out).
        if (arg == "@unreadable") return "/proc/self/mem";
        if (arg == "@out") return (w / "out.file").string();
        // The parent folder "no folder" is never created, so any write to this path fails.
        if (arg == "@nofolder") return (w / "no folder" / "out.file").string();
        return arg;
    }

    // stdout: the shell's redirection of standard output; by default a file
    // that becomes Outcome::out.
    Outcome run(const std::string& tool, const std::vector<std::string>& args, std::string stdout = {}) const {
        // An empty redirect means capture into dir_/stdout; a caller passing its own redirect
        // leaves Outcome::out empty because the file is removed on the next line and never
        // recreated.
        if (stdout.empty()) stdout = ">" + quote((dir_ / "stdout").string());
        // Removing the capture file first keeps a previous run's output from being read back as
        // this one's.
        fs::remove(dir_ / "stdout");
        // timeout ends a hung tool with exit code 124, which expect_rejected reports as a timeout
        // rather than a proper refusal.
        std::string cmd = "timeout 60 " + quote(tool_path(tool).string());
        for (const std::string& a : args) cmd += " " + quote(expand(a));
        // Standard input comes from /dev/null, so a tool that tries to read it sees end of file
        // instead of waiting.
        cmd += " " + stdout + " 2>" + quote((dir_ / "stderr").string()) + " </dev/null";
        const int status = std::system(cmd.c_str());
        Outcome r;
        // A shell that reports a child killed by a signal exits normally with 128 plus the signal
        // number, so crashes usually arrive here as codes of 128 or more, not -1.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "stdout");
        r.err = slurp(dir_ / "stderr");
        return r;
    }

    // Full paths of everything under work, recursively; comparing the sets before and after a run
    // shows any new file, including partial or temporary ones in subfolders.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "work")) names.insert(e.path().string());
        return names;
    }

    // Each case must exit with a code from 1 to 123, name its bad file in stderr, print none of
    // the usual crash texts and leave the work folder unchanged.
    void expect_rejected(const std::vector<BadCase>& cases) const {
        for (const BadCase& c : cases) {
            std::string line = c.tool;
            for (const auto& a : c.args) line += " " + a;
            SCOPED_TRACE(line);
            const auto before = listing();
            const Outcome r = run(c.tool, c.args);
            EXPECT_GT(r.exit_code, 0) << "stderr: " << r.err;
            EXPECT_LT(r.exit_code, 124) << "the program timed out or crashed; stderr: " << r.err;
            // Only the file name is sought, so @unreadable must mention "mem", @nofolder
            // "out.file" and @folder "a folder".
            const std::string name = fs::path(expand(c.named)).filename().string();
            EXPECT_NE(r.err.find(name), std::string::npos) << "the message does not name " << name << ": " << r.err;
            for (const char* crash : {"terminate called", "runtime error", "Sanitizer", "Segmentation", "Aborted"})
                EXPECT_EQ(r.err.find(crash), std::string::npos) << r.err;
            EXPECT_EQ(listing(), before) << "the program left a file behind";
        }
    }

    fs::path dir_;
};

#ifdef ZPM_HAVE_ZPMPLAY
// A good run first shows the binary works, so the refusals below cannot come from a tool that
// fails on everything.
TEST_F(ToolInput, ZpmplayRejectsBadInput) {
    ASSERT_EQ(run("zpmplay", {"info", "@song"}).exit_code, 0);
    const std::vector<BadCase> cases = {
        {"zpmplay", {"info", "@missing"}, "@missing"},
        {"zpmplay", {"info", "@folder"}, "@folder"},
        {"zpmplay", {"info", "@empty"}, "@empty"},
        {"zpmplay", {"info", "@text"}, "@text"},
        {"zpmplay", {"info", "@unreadable"}, "@unreadable"},
        {"zpmplay", {"render", "@missing", "-o", "@out"}, "@missing"},
        {"zpmplay", {"render", "@folder", "-o", "@out"}, "@folder"},
        {"zpmplay", {"render", "@empty", "-o", "@out"}, "@empty"},
        {"zpmplay", {"render", "@text", "-o", "@out"}, "@text"},
        {"zpmplay", {"render", "@song", "-o", "@nofolder"}, "@nofolder"},
        {"zpmplay", {"render", "@song", "-o", "@folder"}, "@folder"},
        {"zpmplay", {"@missing"}, "@missing"},
        {"zpmplay", {"@text"}, "@text"},
    };
    expect_rejected(cases);
}
#endif

#ifdef ZPM_HAVE_CONZPM
TEST_F(ToolInput, ConzpmRejectsBadInput) {
    ASSERT_EQ(run("conzpm", {"@song", "@out"}).exit_code, 0);
    // The good run wrote @out; removing it means a failing case that writes @out again shows up as
    // a new file in the listing.
    std::filesystem::remove(expand("@out"));
    const std::vector<BadCase> cases = {
        {"conzpm", {"@missing", "@out"}, "@missing"},
        {"conzpm", {"@missing"}, "@missing"},
        {"conzpm", {"@folder", "@out"}, "@folder"},
        {"conzpm", {"@empty", "@out"}, "@empty"},
        {"conzpm", {"@empty"}, "@empty"},
        {"conzpm", {"@text", "@out"}, "@text"},
        {"conzpm", {"@unreadable", "@out"}, "@unreadable"},
        {"conzpm", {"@song", "@nofolder"}, "@nofolder"},
        {"conzpm", {"@song", "@folder"}, "@folder"},
    };
    expect_rejected(cases);
}
#endif

#ifdef ZPM_HAVE_ZPMTOOL
TEST_F(ToolInput, ZpmtoolRejectsBadInput) {
    ASSERT_EQ(run("zpmtool", {"build", "@midi", "--bank", "@bank", "-o", "@out"}).exit_code, 0);
    // As above, the output of the good build is removed so a later write to @out changes the
    // listing.
    std::filesystem::remove(expand("@out"));
    const std::vector<BadCase> cases = {
        {"zpmtool", {"build", "@missing", "--bank", "@bank", "-o", "@out"}, "@missing"},
        {"zpmtool", {"build", "@folder", "--bank", "@bank", "-o", "@out"}, "@folder"},
        {"zpmtool", {"build", "@empty", "--bank", "@bank", "-o", "@out"}, "@empty"},
        {"zpmtool", {"build", "@text", "--bank", "@bank", "-o", "@out"}, "@text"},
        {"zpmtool", {"build", "@unreadable", "--bank", "@bank", "-o", "@out"}, "@unreadable"},
        {"zpmtool", {"build", "@midi", "--bank", "@missing", "-o", "@out"}, "@missing"},
        {"zpmtool", {"build", "@midi", "--bank", "@folder", "-o", "@out"}, "@folder"},
        {"zpmtool", {"build", "@midi", "--bank", "@empty", "-o", "@out"}, "@empty"},
        {"zpmtool", {"build", "@midi", "--bank", "@text", "-o", "@out"}, "@text"},
        {"zpmtool", {"build", "@midi", "--bank", "@midi", "-o", "@out"}, "@midi"},
        {"zpmtool", {"build", "@midi", "--bank", "@huge", "-o", "@out"}, "@huge"},
        {"zpmtool", {"build", "@midi", "--bank", "@bank", "--globals", "@huge", "-o", "@out"}, "@huge"},
        {"zpmtool", {"build", "@midi", "--bank", "@bank", "--globals", "@text", "-o", "@out"}, "@text"},
        {"zpmtool", {"build", "@midi", "--bank", "@bank", "--lyrics", "@missing", "-o", "@out"}, "@missing"},
        {"zpmtool", {"build", "@midi", "--bank", "@bank", "-o", "@nofolder"}, "@nofolder"},
        {"zpmtool", {"build", "@midi", "--bank", "@bank", "-o", "@folder"}, "@folder"},
        {"zpmtool", {"dump", "@missing"}, "@missing"},
        {"zpmtool", {"dump", "@folder"}, "@folder"},
        {"zpmtool", {"dump", "@empty"}, "@empty"},
        {"zpmtool", {"dump", "@text"}, "@text"},
        {"zpmtool", {"bank", "@missing", "-o", "@out"}, "@missing"},
        {"zpmtool", {"bank", "@text", "-o", "@out"}, "@text"},
        {"zpmtool", {"bank", "@song", "-o", "@nofolder"}, "@nofolder"},
    };
    expect_rejected(cases);
}
#endif

// Text for standard output that does not arrive there is a failure, never
// a success: a full device (a full disk) and a stream the caller closed.
TEST_F(ToolInput, LostStandardOutputIsAWriteError) {
    struct Case {
        std::string tool;
        std::vector<std::string> args;
        int code;   // the program's "output cannot be written"
    };
    std::vector<Case> cases;
#ifdef ZPM_HAVE_ZPMPLAY
    // Exit code 4 is the one zpmplay and zpmtool give when output cannot be written; conzpm uses
    // 6.
    cases.push_back({"zpmplay", {"info", "@song"}, 4});
    cases.push_back({"zpmplay", {"info", "--json", "@song"}, 4});
    cases.push_back({"zpmplay", {"--version"}, 4});
    cases.push_back({"zpmplay", {"render", "@song", "-o", "-", "--seconds", "0.1"}, 4});
#endif
#ifdef ZPM_HAVE_ZPMTOOL
    cases.push_back({"zpmtool", {"dump", "@song"}, 4});
    cases.push_back({"zpmtool", {"dump", "--json", "@song"}, 4});
    cases.push_back({"zpmtool", {"--help"}, 4});
    cases.push_back({"zpmtool", {"-v", "build", "@midi", "--bank", "@bank", "-o", "@out"}, 4});
    cases.push_back({"zpmtool", {"bank", "@song", "-o", "-"}, 4});
#endif
#ifdef ZPM_HAVE_CONZPM
    cases.push_back({"conzpm", {"@song", "@out"}, 6});
#endif
    for (const Case& c : cases) {
        // /dev/full makes every write fail with "no space left", and >&- closes standard output so
        // writes fail on a bad descriptor; both replace run's default capture.
        for (const std::string& redirect : {">/dev/full", ">&-"}) {
            std::string line = c.tool + " " + redirect;
            for (const auto& a : c.args) line += " " + a;
            SCOPED_TRACE(line);
            // @out is removed before each run so the check below only judges what this run wrote.
            fs::remove(expand("@out"));
            const Outcome r = run(c.tool, c.args, redirect);
            EXPECT_EQ(r.exit_code, c.code) << r.err;
            EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err;
            // Nothing meant for the terminal went into the file being written.
            if (fs::exists(expand("@out"))) EXPECT_EQ(slurp(expand("@out")).find("song.zpm"), std::string::npos);
        }
    }
}

#ifdef ZPM_HAVE_ZPMTOOL
// Arrays nested until the parser's recursion overflows the stack: refused,
// with the place, wherever they stand (here in a field that is ignored).
// Brackets inside a string are text, not nesting.
TEST_F(ToolInput, ZpmtoolRefusesDeeplyNestedJson) {
    // 100000 levels is far past the 64-level limit; each document also closes every bracket so
    // that nesting is the only fault.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    write("deep.json", R"({"patches": [{"name": "plain", "programs": [0]}],)" "\n" R"( "description": )" + deep + "}");
    write("deep-globals.json", "{\n\n \"description\": " + deep + "}");
    // A string holding 1000 '[' characters, an escaped quote and two '{': the build must read it
    // as plain text and succeed.
    write("text.json", R"({"patches": [{"name": "plain", "programs": [0]}], "description": ")" +
                           std::string(1000, '[') + R"(\"{{"})");
    const std::string w = (dir_ / "work").string();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"build", "@midi", "--bank", w + "/deep.json", "-o", "@out"}, "deep.json: line 2, column 80: nested deeper than 64 levels"},
        {{"build", "@midi", "--bank", "@bank", "--globals", w + "/deep-globals.json", "-o", "@out"},
         "deep-globals.json: line 3, column 80: nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome r = run("zpmtool", c.args);
        // Exit code 3 is the tool's answer for the refused nesting.
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(expand("@out")));
    }
    // The string full of brackets must build, showing that brackets inside a string never count
    // toward the nesting limit.
    EXPECT_EQ(run("zpmtool", {"build", "@midi", "--bank", w + "/text.json", "-o", "@out"}).exit_code, 0);
}
#endif

}  // namespace
}  // namespace zpm
