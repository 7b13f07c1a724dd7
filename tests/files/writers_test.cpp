// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Every program that writes a file, run as a user runs it: nothing the user
// owns is destroyed by any output name, endless inputs fail at once, and the
// conventions (--version, exit 1 for a bad command line) hold everywhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/song_builder.h"

namespace zpm {
namespace {

namespace fs = std::filesystem;

std::string program(const std::string& relative) {
    const char* bin = std::getenv("ZPM_BINARY_DIR");
    return bin ? (fs::path(bin) / relative).string() : relative;
}

// One program that writes a file: how to ask it to write OUT, what it reads,
// and its exit code for an output it cannot or must not write.
struct Writer {
    const char* name;
    std::string command;   // with OUT where the output name goes
    std::string input;     // the file it reads (in the test's folder)
    int output_refused;
};

std::vector<Writer> writers() {
    std::vector<Writer> w = {
        {"zpmtool build", program("tools/zpmtool") + " build song.mid --bank bank.json -o OUT", "song.mid", 4},
        {"zpmtool bank", program("tools/zpmtool") + " bank song.zpm -o OUT", "song.zpm", 4},
        {"conzpm", program("converter/conzpm") + " song.zpm OUT", "song.zpm", 6},
        {"zpmplay render", program("tools/zpmplay") + " render song.zpm --seconds 0.1 -o OUT --type wav", "song.zpm", 4},
    };
    return w;
}

struct Outcome {
    int code;          // exit code, or 128 + signal
    std::string out;   // standard output (a pipe)
};

class Writers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "zpm-writers-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        put("song.zpm", test::SongBuilder().program(0, 0, 0).note(0, 0, 60, 100).note(0, 480, 60, 0).build());
        // Format 0, 480 ticks: one note of a quarter on channel 1.
        put("song.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 13,
                         0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
        const std::string bank = R"({"patches": [{"programs": ["0-127"]}]})";
        put("bank.json", std::vector<uint8_t>(bank.begin(), bank.end()));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string bytes_of(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int entries() const { return int(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

    // Runs command in the test's folder; OUT becomes out. prefix runs it as
    // another user, for example.
    Outcome run(std::string command, const std::string& out = "", const std::string& prefix = "") const {
        if (const size_t at = command.find("OUT"); at != std::string::npos) command.replace(at, 3, out);
        const std::string line = "cd '" + dir_.string() + "' && " + prefix + command + " 2>/dev/null";
        FILE* f = ::popen(line.c_str(), "r");
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        const int status = ::pclose(f);
        // The shell reports a death by signal as 128 + the signal.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
    }

    fs::path dir_;
};

TEST_F(Writers, AnOutputThatIsAnInputIsRefused) {
    fs::create_hard_link(dir_ / "song.zpm", dir_ / "hard.zpm");
    for (const Writer& w : writers()) {
        const std::string before = bytes_of(w.input);
        for (const std::string& out : {w.input, std::string("./") + w.input, std::string("hard.zpm")}) {
            if (out == "hard.zpm" && w.input != "song.zpm") continue;
            SCOPED_TRACE(std::string(w.name) + " -> " + out);
            EXPECT_EQ(run(w.command, out).code, w.output_refused);
            EXPECT_EQ(bytes_of(w.input), before);
        }
    }
    EXPECT_EQ(entries(), 4);
}

bool is_char_device(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Devices, standard output and its link are written in place. As root a
// rename would succeed and put a regular file where the device was; as a
// user it would fail. Both are tried when the tests run as root.
TEST_F(Writers, DevicesAndStandardOutputAreWrittenInPlace) {
    std::vector<std::string> users = {""};
    // A build inside a private folder (a clone in a mktemp folder) keeps other
    // users from running the programs at all: then only root's case applies.
    const std::string nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    if (::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0 &&
        std::system((nobody + program("tools/zpmplay") + " --version >/dev/null 2>&1").c_str()) == 0) {
        users.push_back(nobody);
        fs::permissions(dir_, fs::perms::all);
        for (const char* f : {"song.zpm", "song.mid", "bank.json"})
            fs::permissions(dir_ / f, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
    for (const std::string& user : users) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(std::string(w.name) + (user.empty() ? "" : " as nobody"));
            EXPECT_EQ(run(w.command, "/dev/null", user).code, 0);
            EXPECT_TRUE(is_char_device("/dev/null"));
            const Outcome dash = run(w.command, "-", user);
            EXPECT_EQ(dash.code, 0);
            const Outcome link = run(w.command, "/dev/stdout", user);
            EXPECT_EQ(link.code, 0);
            EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
            // Only the file's bytes go to standard output.
            EXPECT_FALSE(dash.out.empty());
            EXPECT_EQ(link.out, dash.out);
            EXPECT_EQ(entries(), 3) << "nothing is created beside the inputs";
        }
    }
}

TEST_F(Writers, AnEmptyOrFolderOutputIsAnError) {
    fs::create_directory(dir_ / "folder");
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        EXPECT_NE(run(w.command, "''").code, 0);
        EXPECT_EQ(run(w.command, "folder").code, w.output_refused);
        EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    }
}

TEST_F(Writers, EndlessInputsFailAtOnceWithExitTwo) {
    const std::string zpmtool = program("tools/zpmtool");
    const std::string readers[] = {
        zpmtool + " build /dev/zero --bank bank.json -o out.zpm",
        zpmtool + " build song.mid --bank /dev/zero -o out.zpm",
        zpmtool + " dump /dev/zero",
        program("tools/zpmplay") + " info /dev/zero",
        program("converter/conzpm") + " /dev/zero out.zpm",
    };
    for (const std::string& r : readers) {
        SCOPED_TRACE(r);
        EXPECT_EQ(run(r).code, 2);
    }
    EXPECT_EQ(entries(), 3);
}

TEST_F(Writers, EveryProgramHasAVersionAndExitsOneOnABadCommandLine) {
    const struct {
        std::string program, name;
    } programs[] = {
        {program("tools/zpmtool"), "zpmtool"},
        {program("converter/conzpm"), "conzpm"},
        {program("tools/zpmplay"), "zpmplay"},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        const Outcome v = run(p.program + " --version");
        EXPECT_EQ(v.code, 0);
        EXPECT_EQ(v.out.rfind(p.name + " ", 0), 0u) << v.out;
        EXPECT_EQ(run(p.program + " --no-such-option song.zpm").code, 1);
    }
    EXPECT_EQ(run(program("tools/zpmtool") + " build").code, 1);
    EXPECT_EQ(run(program("tools/zpmtool") + " nonsense").code, 1);
}

// A signal in the middle of a long render: no temporary file is left, and
// the program ends by that signal, so a shell loop stops at Ctrl-C.
TEST_F(Writers, ARenderEndsByTheSignalItGetsAndLeavesNothing) {
    const std::string zpmplay = program("tools/zpmplay");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const pid_t child = fork();
        if (child == 0) {
            const struct rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (::chdir(dir_.c_str()) != 0) _exit(100);
            ::execl(zpmplay.c_str(), "zpmplay", "render", "song.zpm", "--seconds", "86400", "-o", "out.wav", nullptr);
            _exit(101);
        }
        // Wait until the render has its temporary file, then interrupt it.
        for (int k = 0; k < 200 && entries() == 3; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(entries(), 4) << "the temporary file appears while rendering";
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
        EXPECT_EQ(entries(), 3) << "signal " << sig;
    }
}

}  // namespace
}  // namespace zpm
