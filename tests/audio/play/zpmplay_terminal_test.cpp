// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay on a terminal (a pseudo-terminal here): the live display, keys,
// and the terminal's settings restored however the program ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/song_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoTerminal = -2;

struct Session {
    std::string output;
    int exit_code = -1;     // -1 when ended by a signal
    int end_signal = 0;     // the signal that ended it, if one did
    tcflag_t lflag_after = 0;
};

// One thing done to the running player after a pause: keys typed, a signal
// sent, or the terminal resized.
struct Input {
    int pause_ms;
    std::string keys;
    int signal = 0;
    int columns = 0;
};

struct TerminalSetup {
    const char* term = "xterm";
    int columns = 80;
};

// Runs zpmplay on a pseudo-terminal (starting in its usual cooked mode), does
// each input after its pause, and collects what it drew until it ends.
Session run_on_terminal(const std::vector<std::string>& args, const fs::path& alsa_conf,
                        const std::vector<Input>& inputs, TerminalSetup setup = {}) {
    Session s;
    int master = -1;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = static_cast<unsigned short>(setup.columns);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        s.exit_code = kNoTerminal;
        return s;
    }
    if (pid == 0) {
        setenv("ALSA_CONFIG_PATH", alsa_conf.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("TERM", setup.term, 1);
        std::vector<char*> argv;
        const std::string program = std::getenv("ZPMPLAY");
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    auto pump = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 10) > 0) {
                char buf[4096];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) return;
                s.output.append(buf, static_cast<size_t>(n));
            }
        }
    };
    // Keys typed before the player reads its terminal would reach it in the
    // cooked mode it starts in, and a quick key could end it before it drew:
    // the pauses count from its first frame (a busy machine may take seconds
    // to get there).
    auto drawn = [&] {
        termios now{};
        const bool raw = tcgetattr(master, &now) == 0 && !(now.c_lflag & ICANON);
        return raw && (s.output.find("\x1b[K") != std::string::npos || s.output.find('\r') != std::string::npos);
    };
    for (int i = 0; i < 500 && !drawn(); ++i) pump(20);
    for (const Input& in : inputs) {
        pump(in.pause_ms);
        if (in.signal != 0) kill(pid, in.signal);
        if (in.columns != 0) {
            ws.ws_col = static_cast<unsigned short>(in.columns);
            ioctl(master, TIOCSWINSZ, &ws);   // the terminal sends SIGWINCH
        }
        if (!in.keys.empty() && write(master, in.keys.data(), in.keys.size()) < 0) break;
    }
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) pump(20);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pump(50);
    termios t{};
    if (tcgetattr(master, &t) == 0) s.lflag_after = t.c_lflag;
    close(master);
    s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    s.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return s;
}

// The text drawn after the last occurrence of `mark`.
std::string after_last(const std::string& text, const std::string& mark) {
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? std::string() : text.substr(at);
}

class TerminalPlay : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("zpmplay-tty-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A long song, so that it is still playing when the keys arrive.
        zpm::test::SongBuilder b;
        b.globals(zpm::test::neutral_globals()).patch(0, zpm::test::simple_patch());
        for (int32_t t = 0; t < 480 * 4 * 200; t += 480) b.note(0, t, 60, 100).note(0, t + 240, 60, 0);
        const std::vector<uint8_t> image = b.build();
        song_ = dir_ / "long.zpm";
        std::ofstream(song_, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
        conf_ = dir_ / "alsa.conf";
        std::ofstream(conf_) << "pcm.!default { type null }\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_, song_, conf_;
};

TEST_F(TerminalPlay, EveryWayOutRestoresTheTerminal) {
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        int exit_code;
        int end_signal;
    };
    const Case cases[] = {
        {"q", {{400, " "}, {200, " "}, {200, "\x1b[C"}, {200, "\x1b[A"}, {200, "r"}, {200, "q"}}, 0, 0},
        {"Ctrl-C", {{400, "\x03"}}, 130, 0},
        {"Ctrl-\\ (SIGQUIT)", {{400, "\x1c"}}, 131, 0},
        {"SIGTERM", {{400, "", SIGTERM}}, 143, 0},
        {"SIGHUP", {{400, "", SIGHUP}}, 129, 0},
        {"n past the last song", {{400, "n"}}, 0, 0},
        // An abort still ends the program by it, with the terminal back.
        {"SIGABRT", {{400, "", SIGABRT}}, -1, SIGABRT},
    };
    for (const Case& c : cases) {
        const Session s = run_on_terminal({song_.string()}, conf_, c.inputs);
        if (s.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminals here";
        EXPECT_EQ(s.exit_code, c.exit_code) << c.what << "\n" << s.output;
        EXPECT_EQ(s.end_signal, c.end_signal) << c.what;
        EXPECT_TRUE(s.lflag_after & ECHO) << c.what;
        EXPECT_TRUE(s.lflag_after & ICANON) << c.what;
        // The cursor comes back, and the display showed the song.
        EXPECT_NE(s.output.rfind("\x1b[?25h"), std::string::npos) << c.what;
        EXPECT_NE(s.output.find("long.zpm"), std::string::npos) << c.what;
        EXPECT_NE(s.output.find("channels 1-16"), std::string::npos) << c.what;
    }
}

TEST_F(TerminalPlay, KeysReachThePlayer) {
    const Session s = run_on_terminal({"--volume", "50", song_.string()}, conf_,
                                      {{400, " "}, {300, "\x1b[A"}, {300, "r"}, {300, "1"}, {300, "h"}, {300, "q"}});
    if (s.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminals here";
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_NE(s.output.find("paused"), std::string::npos);
    EXPECT_NE(s.output.find("volume  55%"), std::string::npos);
    EXPECT_NE(s.output.find("repeat on"), std::string::npos);
    // Channel 1 muted shows in its meter; h lists the keys.
    EXPECT_NE(s.output.find("  mm "), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("mute / unmute channel 11-16"), std::string::npos);
}

TEST_F(TerminalPlay, NextAndPreviousFile) {
    const fs::path other = dir_ / "other.zpm";
    fs::copy_file(song_, other);
    const Session s = run_on_terminal({song_.string(), other.string()}, conf_, {{400, "n"}, {400, "p"}, {400, "q"}});
    if (s.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminals here";
    EXPECT_EQ(s.exit_code, 0);
    const size_t second = s.output.find("other.zpm");
    ASSERT_NE(second, std::string::npos) << s.output;
    EXPECT_NE(s.output.find("long.zpm", second), std::string::npos) << "p went back to the first file";
    EXPECT_NE(s.output.find("[1/2]", s.output.find("[2/2]")), std::string::npos);
}

// The display fits the terminal: narrow ones get the condensed channel row,
// a resize redraws at the new width, and a dumb terminal gets one line.
TEST_F(TerminalPlay, FitsTheTerminal) {
    struct Case {
        const char* what;
        TerminalSetup setup;
        std::vector<Input> inputs;
        const char* shown;       // in what was drawn last
        const char* not_shown;
    };
    const Case cases[] = {
        {"80 columns", {"xterm", 80}, {{500, "q"}}, "channels 1-16", "ch 1-16"},
        {"50 columns", {"xterm", 50}, {{500, "q"}}, "ch 1-16", "channels 1-16"},
        {"20 columns", {"xterm", 20}, {{500, "q"}}, "00:", "ch 1-16"},
        {"resized to 50", {"xterm", 80}, {{400, "", 0, 50}, {400, "q"}}, "ch 1-16", "channels 1-16"},
        {"resized to 100", {"xterm", 50}, {{400, "", 0, 100}, {400, "q"}}, "channels 1-16", "ch 1-16"},
        {"Ctrl-L", {"xterm", 80}, {{400, "\x0c"}, {400, "q"}}, "channels 1-16", "ch 1-16"},
        {"TERM=dumb", {"dumb", 80}, {{500, "q"}}, "[1/1] playing", "\x1b[7F"},
    };
    for (const Case& c : cases) {
        const Session s = run_on_terminal({song_.string()}, conf_, c.inputs, c.setup);
        if (s.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminals here";
        EXPECT_EQ(s.exit_code, 0) << c.what;
        // What was drawn since the last time the display began anew.
        const std::string last = after_last(s.output, "long.zpm");
        const std::string from_top = c.setup.term == std::string("dumb") ? s.output : last;
        EXPECT_NE(s.output.find(c.shown), std::string::npos) << c.what << "\n" << s.output;
        EXPECT_EQ(from_top.find(c.not_shown), std::string::npos) << c.what << "\n" << from_top;
        if (std::string(c.what) == "Ctrl-L") {
            EXPECT_NE(s.output.find("\x1b[H\x1b[2J"), std::string::npos);
        }
    }
}

}  // namespace
