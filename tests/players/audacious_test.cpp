// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The Audacious input plugin: its tuple, its checks and its playing (into a
// stand-in for Audacious's playback) loaded into this process; and inside Audacious itself, run headless with the FileWriter
// output writing float WAV files, which must hold exactly what libzpm
// renders.
//
// Audacious loads plugins only from its own plugin folder, which it finds
// relative to where its program lies. The tests therefore run a copy of the
// program in a tree of their own, whose plugin folder links to the system's
// plugins and to the plugin under test: nothing outside the test's folder is
// written, and no root rights are needed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libaudcore/plugin.h>
#include <libaudcore/tuple.h>
#include <libaudcore/vfs.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "players_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zpm::test::players;

constexpr int kTimeoutSeconds = 120;   // only reached when something hangs

std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (const char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string file_uri(const fs::path& path) {
    return "file://" + path.string();   // scratch paths hold no characters that need escaping but spaces
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The plugin as Audacious sees it: its instance, loaded from the build.
InputPlugin& plugin() {
    static void* handle = dlopen(ZPM_AUDACIOUS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    static auto* instance = handle != nullptr ? static_cast<InputPlugin*>(dlsym(handle, "aud_plugin_instance")) : nullptr;
    if (instance == nullptr)
        throw std::runtime_error("the plugin has no aud_plugin_instance");
    return *instance;
}

TEST(AudaciousPlugin, TupleHasTheFileNameTheLibrarysLengthAndTheFormat) {
    const Bytes song = short_song();
    const std::string uri = file_uri(write_file(scratch() / "tags" / "little tune.zpm", song));
    VFSFile file(uri.c_str(), "r");
    ASSERT_TRUE(file);
    EXPECT_TRUE(plugin().is_our_file(uri.c_str(), file));
    ASSERT_EQ(file.fseek(0, VFS_SEEK_SET), 0);
    Tuple tuple;
    tuple.set_filename(uri.c_str());
    ASSERT_TRUE(plugin().read_tag(uri.c_str(), file, tuple, nullptr));
    EXPECT_STREQ(tuple.get_str(Tuple::Title), "little tune");
    EXPECT_EQ(tuple.get_int(Tuple::Length), library_duration_ms(song));
    EXPECT_STREQ(tuple.get_str(Tuple::Codec), "ZPM song module");
    EXPECT_EQ(tuple.get_int(Tuple::Channels), 2);
    EXPECT_NE(std::string(tuple.get_str(Tuple::Quality)).find("44 kHz"), std::string::npos)
        << tuple.get_str(Tuple::Quality);
}

// A stand-in for Audacious's playback: the plugin's play() in this process
// writes into it (the program exports the functions, which then take the
// place of libaudcore's), and it asks for a seek when told to.
struct Host {
    int format = -1, rate = 0, channels = 0;
    Samples written;
    int seek_ms = -1;             // asked for once the output holds seek_after frames
    size_t seek_after = 0;
    size_t sought_at = 0;         // frames out when the seek was asked for
    bool stop = false;
};
Host* g_host = nullptr;

// What play() writes, with a seek to seek_ms once seek_after frames are out.
Host play_in_process(const fs::path& path, int seek_ms = -1, size_t seek_after = 0) {
    Host host;
    host.seek_ms = seek_ms;
    host.seek_after = seek_after;
    g_host = &host;
    const std::string uri = file_uri(path);
    VFSFile file(uri.c_str(), "r");
    EXPECT_TRUE(plugin().play(uri.c_str(), file));
    g_host = nullptr;
    return host;
}

TEST(AudaciousPlugin, PlaysFloatsAt44100AndSeeksWhereTheLibrarySeeks) {
    const Bytes song = short_song();
    const fs::path path = write_file(scratch() / "play" / "seek.zpm", song);
    const Host whole = play_in_process(path);
    EXPECT_EQ(whole.format, FMT_FLOAT);
    EXPECT_EQ(whole.rate, kRate);
    EXPECT_EQ(whole.channels, 2);
    expect_same_samples(whole.written, library_render(song));

    // At the start, and after some output: from then on the library's
    // render from that time.
    for (const size_t after : {size_t(0), size_t(30000)}) {
        SCOPED_TRACE(after);
        const Host sought = play_in_process(path, 1500, after);
        ASSERT_EQ(sought.seek_ms, -1) << "the plugin never checked for the seek";
        const auto split = sought.written.begin() + std::ptrdiff_t(2 * sought.sought_at);
        const Samples start = library_render(song);
        ASSERT_GE(start.size(), 2 * sought.sought_at);
        if (sought.sought_at > 0)
            expect_same_samples(Samples(sought.written.begin(), split),
                                Samples(start.begin(), start.begin() + std::ptrdiff_t(2 * sought.sought_at)));
        expect_same_samples(Samples(split, sought.written.end()), library_render(song, 1500));
    }
}

TEST(AudaciousPlugin, PlaysAnOlderModuleConverted) {
    const Bytes song = older_song();
    ASSERT_FALSE(opens_unconverted(song));
    const fs::path path = write_file(scratch() / "play" / "older.zpm", song);
    expect_same_samples(play_in_process(path).written, library_render(song));
}

TEST(AudaciousPlugin, DamagedFilesAreNotOursAndHaveNoTuple) {
    for (const DamagedSong& damaged : damaged_songs()) {
        SCOPED_TRACE(damaged.name);
        const std::string uri = file_uri(write_file(scratch() / "tags" / damaged.name, damaged.bytes));
        VFSFile file(uri.c_str(), "r");
        ASSERT_TRUE(file);
        Tuple tuple;
        tuple.set_filename(uri.c_str());
        EXPECT_FALSE(plugin().read_tag(uri.c_str(), file, tuple, nullptr));
    }
    const std::string uri = file_uri(write_file(scratch() / "tags" / "noise.bin", damaged_songs().back().bytes));
    VFSFile file(uri.c_str(), "r");
    EXPECT_FALSE(plugin().is_our_file(uri.c_str(), file));
}

// Audacious in a tree of the tests' own: a copy of its program, its data
// and plugins linked from the system, the plugin under test in Input/, a
// HOME whose configuration sends the sound to FileWriter.
class Audacious {
public:
    Audacious() {
        const fs::path prefix = ZPM_AUDACIOUS_PREFIX;
        const fs::path program = fs::canonical(ZPM_AUDACIOUS_PROGRAM);
        const fs::path bin = root_ / program.parent_path().lexically_relative(prefix);
        fs::create_directories(bin);
        fs::copy_file(program, bin / "audacious", fs::copy_options::overwrite_existing);
        program_ = bin / "audacious";

        const fs::path system_plugins = ZPM_AUDACIOUS_PLUGIN_DIR;
        const fs::path plugins = root_ / system_plugins.lexically_relative(prefix);
        fs::create_directories(plugins / "Input");
        for (const fs::directory_entry& entry : fs::directory_iterator(system_plugins))
            if (entry.path().filename() != "Input")
                fs::create_symlink(entry.path(), plugins / entry.path().filename());
        fs::create_symlink(ZPM_AUDACIOUS_PLUGIN, plugins / "Input" / "zpm.so");
        const fs::path data = ZPM_AUDACIOUS_DATA_DIR;
        fs::create_directories((root_ / data.lexically_relative(prefix)).parent_path());
        fs::create_symlink(data, root_ / data.lexically_relative(prefix));

        fs::create_directories(out_);
        // The first run writes the plugin registry; FileWriter is then made
        // the one output.
        run({});
        enable_only_filewriter();
        std::ofstream(config_dir() / "config", std::ios::app)
            << "\n[filewriter]\nfile_path=" << file_uri(out_) << "\nfileext=0\nfilenamefromtags=FALSE\n"
            << "use_suffix=FALSE\nsave_original=FALSE\n";
    }

    // Plays the files one after the other and quits; the exit status: 0, or
    // not when Audacious failed, crashed or hung (timeout stops it). Its log
    // is in log().
    int run(const std::vector<fs::path>& files) {
        std::string command;
        if (const char* preload = std::getenv("ZPM_AUDACIOUS_PRELOAD"))
            command = "LD_PRELOAD=" + quoted(preload) + " ASAN_OPTIONS=detect_leaks=0 ";
        command += "HOME=" + quoted(home_) + " XDG_CONFIG_HOME=" + quoted(home_ / ".config") +
                   " XDG_DATA_HOME=" + quoted(home_ / ".local/share") + " XDG_CACHE_HOME=" +
                   quoted(home_ / ".cache") + " timeout " + std::to_string(kTimeoutSeconds) + " " +
                   ZPM_DBUS_RUN_SESSION + " -- " + quoted(program_) + " -H -q";
        for (const fs::path& file : files)
            command += " " + quoted(file);
        command += " >" + quoted(root_ / "log") + " 2>&1";
        const int status = std::system(command.c_str());
        log_ = read_text(root_ / "log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& log() const { return log_; }
    // Where FileWriter writes NAME.zpm: NAME.wav.
    fs::path output_of(const fs::path& song) const { return out_ / song.filename().replace_extension(".wav"); }

private:
    fs::path config_dir() const { return home_ / ".config" / "audacious"; }

    void enable_only_filewriter() {
        const fs::path registry = config_dir() / "plugin-registry";
        std::istringstream in(read_text(registry));
        ASSERT_FALSE(in.str().empty()) << "Audacious wrote no plugin registry:\n" << log_;
        std::string out, line;
        bool in_output = false, filewriter = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] != ' ' && line.find(" /") != std::string::npos) {
                in_output = line.rfind("output ", 0) == 0;
                filewriter = line.ends_with("/filewriter.so");
            }
            if (in_output && line.rfind("enabled ", 0) == 0)
                line = filewriter ? "enabled 1" : "enabled 0";
            out += line + "\n";
        }
        std::ofstream(registry) << out;
    }

    fs::path root_ = scratch() / "audacious";
    fs::path home_ = root_ / "home";
    fs::path out_ = root_ / "out";
    fs::path program_;
    std::string log_;
};

Audacious& audacious() {
    static Audacious instance;
    return instance;
}

TEST(AudaciousPlugin, AudaciousPlaysTheLibrarysSamples) {
    const Bytes song = short_song();
    const fs::path path = write_file(scratch() / "songs" / "whole song.zpm", song);
    ASSERT_EQ(audacious().run({path}), 0) << audacious().log();
    expect_same_samples(read_float_wav(audacious().output_of(path)), library_render(song));
}

// Damaged songs are refused with the library's reason in Audacious's log,
// and Audacious goes on to play the next song.
TEST(AudaciousPlugin, DamagedFilesDoNotTakeAudaciousDown) {
    std::vector<fs::path> files;
    for (const DamagedSong& damaged : damaged_songs())
        files.push_back(write_file(scratch() / "songs" / damaged.name, damaged.bytes));
    const Bytes song = short_song();
    files.push_back(write_file(scratch() / "songs" / "after damage.zpm", song));

    ASSERT_EQ(audacious().run(files), 0) << audacious().log();
    for (const DamagedSong& damaged : damaged_songs())
        EXPECT_NE(audacious().log().find(library_reason(damaged.bytes)), std::string::npos)
            << damaged.name << ": Audacious's log:\n" << audacious().log();
    expect_same_samples(read_float_wav(audacious().output_of(files.back())), library_render(song));
}

}  // namespace

void InputPlugin::open_audio(int format, int rate, int channels) {
    ASSERT_NE(g_host, nullptr);
    g_host->format = format;
    g_host->rate = rate;
    g_host->channels = channels;
}

void InputPlugin::write_audio(const void* data, int length) {
    ASSERT_NE(g_host, nullptr);
    const auto* samples = static_cast<const float*>(data);
    g_host->written.insert(g_host->written.end(), samples, samples + length / int(sizeof(float)));
}

bool InputPlugin::check_stop() { return g_host == nullptr || g_host->stop; }

// The seek is asked for at the first check once the output holds the
// frames before it; the plugin checks between writes.
int InputPlugin::check_seek() {
    if (g_host == nullptr || g_host->seek_ms < 0 || g_host->written.size() < 2 * g_host->seek_after)
        return -1;
    const int ms = g_host->seek_ms;
    g_host->seek_ms = -1;
    g_host->sought_at = g_host->written.size() / 2;
    return ms;
}
