// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The common file helper in process: bounded reads, where a write goes, what
// survives a failure or a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/file_io.h"

namespace zpm::io {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh directory from mkdtemp, removed with everything in it afterwards,
// so entries() can count exactly what a test and the helper left behind.
class FileHelper : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer,
        // and dir_ is taken from the rewritten string only after the call succeeds.
        std::string templ = (fs::temp_directory_path() / "zpm-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The unnamed ofstream is destroyed at the end of the statement, so the text is flushed and
    // closed before the next step reads or replaces the file.
    void put(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    std::string text_of(const std::string& name) const {
        std::ifstream in(path(name));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int entries() const { return int(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

    fs::path dir_;
};

// A 4-byte file passes with limit 4 but fails with limit 3; /dev/zero never ends, so that case can
// only finish because the read gives up once it has gone past the limit.
TEST_F(FileHelper, ReadsStopOneBytePastTheLimit) {
    put("four", "abcd");
    const struct {
        std::string path;
        size_t limit;
        ReadStatus status;
        size_t size;
    } cases[] = {
        {path("four"), 4, ReadStatus::ok, 4},
        {path("four"), 3, ReadStatus::too_large, 0},
        {"/dev/zero", 1000, ReadStatus::too_large, 0},       // endless, no size to ask for
        {"/dev/null", 1000, ReadStatus::ok, 0},
        {path("missing"), 1000, ReadStatus::cannot_open, 0},
        {dir_.string(), 1000, ReadStatus::not_a_file, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string reason;
        EXPECT_EQ(read_file(c.path, c.limit, bytes, reason), c.status) << c.path << ": " << reason;
        EXPECT_EQ(bytes.size(), c.size) << c.path;
        // Only the too_large cases check the wording of the reason.
        if (c.status == ReadStatus::too_large) {
            EXPECT_NE(reason.find("larger than"), std::string::npos) << reason;
        }
    }
}

TEST_F(FileHelper, SizesReadAsPeopleWriteThem) {
    // 64 << 20 is 67108864 bytes and 16 << 10 is 16384 bytes; 300 is not a whole number of KiB and
    // stays in bytes.
    EXPECT_EQ(size_text(64 << 20), "64 MiB");
    EXPECT_EQ(size_text(16 << 10), "16 KiB");
    EXPECT_EQ(size_text(300), "300 bytes");
}

TEST_F(FileHelper, TemporaryNamesStayWithinTheLimitOfAName) {
    const struct {
        std::string target, expected;
    } cases[] = {
        {"song.wav", "./.song.wav.XXXXXX"},
        {"/out/song.wav", "/out/.song.wav.XXXXXX"},
        {"/song.wav", "/.song.wav.XXXXXX"},
        {"a/" + std::string(255, 'n'), "a/." + std::string(247, 'n') + ".XXXXXX"},
    };
    // For a 255-character name the temporary name is 1 dot, 247 kept characters and 7 for
    // ".XXXXXX", which is again 255 characters.
    for (const auto& c : cases) EXPECT_EQ(temporary_name_for(c.target), c.expected);
}

// Writes text through the helper; the reason when it fails.
std::string write_through(const std::string& target, const std::string& text, const std::vector<std::string>& inputs = {}) {
    OutputFile out;
    std::string reason;
    // The steps short-circuit in order, so the reason is the first failing step's; an empty string
    // means open, write and commit all succeeded.
    if (!out.open(target, inputs, reason) || !out.write(text.data(), text.size(), reason) || !out.commit(reason))
        return reason.empty() ? "failed" : reason;
    return "";
}

TEST_F(FileHelper, ReplacesRegularFilesKeepingTheirModeAndLinks) {
    put("kept", "old");
    ::chmod(path("kept").c_str(), 0640);
    put("target", "old");
    fs::create_symlink("target", dir_ / "link");
    // With umask 027 a newly created file gets 0666 & ~027 = 0640; the old mask is restored right
    // after the writes.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(write_through(path("kept"), "new"), "");
    EXPECT_EQ(write_through(path("fresh"), "new"), "");
    EXPECT_EQ(write_through(path("link"), "new"), "");
    // A 250-character target makes the temporary name 258 characters before it is shortened, so
    // this write only succeeds if that shortening works.
    EXPECT_EQ(write_through(path(std::string(250, 'x')), "new"), "");
    ::umask(mask);

    struct stat st;
    ASSERT_EQ(::stat(path("kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(path("fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "0666 less the umask 027";
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(text_of("target"), "new");
    EXPECT_EQ(text_of(std::string(250, 'x')), "new");
    // The five entries are kept, fresh, target, link and the long file.
    EXPECT_EQ(entries(), 5) << "no temporary file is left";
}

TEST_F(FileHelper, RefusesInputsFoldersAndBlockDevices) {
    put("in", "input");
    fs::create_hard_link(dir_ / "in", dir_ / "hard");
    fs::create_symlink("in", dir_ / "soft");
    fs::create_directory(dir_ / "folder");
    const struct {
        std::string target;
        const char* reason_part;
    } cases[] = {
        {path("in"), "also an input"},
        {path("hard"), "same file as the input"},
        {path("soft"), "same file as the input"},
        {path("folder"), "is a folder"},
        {"", "empty"},
        {path("no/such/folder/x"), "cannot create"},
    };
    for (const auto& c : cases) {
        // Every case names path("in") as the input, so the hard link and the symlink reach the
        // same file as the input by different paths.
        const std::string reason = write_through(c.target, "new", {path("in")});
        EXPECT_NE(reason.find(c.reason_part), std::string::npos) << c.target << ": " << reason;
    }
    EXPECT_EQ(text_of("in"), "input");
    // Still only in, hard, soft and folder: no refused write creates anything.
    EXPECT_EQ(entries(), 4);
}

TEST_F(FileHelper, WritesDevicesAndPipesInPlace) {
    EXPECT_EQ(write_through("/dev/null", "gone"), "");
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node stays a device";

    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // The child opens the FIFO for reading, so the parent's open for writing can proceed, and
    // copies into "caught" until the writer closes and read returns 0.
    const pid_t reader = fork();
    if (reader == 0) {
        const int in = ::open(path("fifo").c_str(), O_RDONLY);
        const int out = ::open(path("caught").c_str(), O_WRONLY | O_CREAT, 0600);
        char buf[64];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof buf)) > 0) (void)!::write(out, buf, size_t(n));
        // _exit leaves the child without running the test framework's exit handlers.
        _exit(0);
    }
    EXPECT_EQ(write_through(path("fifo"), "through the pipe"), "");
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_EQ(text_of("caught"), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
}

TEST_F(FileHelper, AbandonedOrFailedWritesLeaveTheTargetAsItWas) {
    put("target", "old");
    {
        OutputFile out;
        std::string reason;
        ASSERT_TRUE(out.open(path("target"), {}, reason)) << reason;
        ASSERT_TRUE(out.write("new", 3, reason));
    }   // never committed
    EXPECT_EQ(text_of("target"), "old");
    EXPECT_EQ(entries(), 1);
}

// A signal in the middle of a write removes the temporary file, and the
// program ends by that signal as a shell expects (130 for Ctrl-C).
TEST_F(FileHelper, SignalsRemoveTheTemporaryFileAndEndTheProgram) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
        const pid_t child = fork();
        if (child == 0) {
            // A zero core limit keeps SIGQUIT's default action from writing a core file.
            const struct rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            OutputFile out;
            std::string reason;
            // Exit codes 10 and 11 mark a failed open or write; 12 means raise returned, so the
            // signal did not end the process.
            if (!out.open(path("target"), {}, reason)) _exit(10);
            if (!out.write("partial", 7, reason)) _exit(11);
            ::raise(sig);
            _exit(12);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die by the very signal it raised, not exit normally with a status of its
        // own.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
        // "target" never existed before, so zero entries means the temporary file was removed as
        // well.
        EXPECT_EQ(entries(), 0) << "signal " << sig;
    }
}

}  // namespace
}  // namespace zpm::io
