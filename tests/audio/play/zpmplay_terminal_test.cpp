// zpmplay on a terminal (a pseudo-terminal here): the live display, keys,
// and the terminal's settings restored however the program ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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
    int exit_code = -1;
    tcflag_t lflag_after = 0;
};

// Runs zpmplay on a pseudo-terminal (starting in its usual cooked mode), sends each
// input after the given pause, and collects what it drew until it ends.
Session run_on_terminal(const std::vector<std::string>& args, const fs::path& alsa_conf,
                        const std::vector<std::pair<int, std::string>>& inputs) {
    Session s;
    int master = -1;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        s.exit_code = kNoTerminal;
        return s;
    }
    if (pid == 0) {
        setenv("ALSA_CONFIG_PATH", alsa_conf.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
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
    for (const auto& [pause_ms, text] : inputs) {
        pump(pause_ms);
        if (write(master, text.data(), text.size()) < 0) break;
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
    return s;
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
        std::vector<std::pair<int, std::string>> inputs;
        int exit_code;
    };
    const Case cases[] = {
        {"q", {{400, " "}, {200, " "}, {200, "\x1b[C"}, {200, "\x1b[A"}, {200, "r"}, {200, "q"}}, 0},
        {"Ctrl-C", {{400, "\x03"}}, 130},
        {"n past the last song", {{400, "n"}}, 0},
    };
    for (const Case& c : cases) {
        const Session s = run_on_terminal({song_.string()}, conf_, c.inputs);
        if (s.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminals here";
        EXPECT_EQ(s.exit_code, c.exit_code) << c.what << "\n" << s.output;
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
                                      {{400, " "}, {300, "\x1b[A"}, {300, "r"}, {300, "q"}});
    if (s.exit_code == kNoTerminal) GTEST_SKIP() << "no pseudo-terminals here";
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_NE(s.output.find("paused"), std::string::npos);
    EXPECT_NE(s.output.find("volume  55%"), std::string::npos);
    EXPECT_NE(s.output.find("repeat on"), std::string::npos);
}

}  // namespace
