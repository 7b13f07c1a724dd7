// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmtool: makes ZPM songs from MIDI files and sound banks, lists what a song
// holds, and extracts a song's sounds into a bank.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/program.h"
#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/file_io.h"
#include "tools/zpmtool/lyrics.h"
#include "tools/zpmtool/song_build.h"
#include "tools/zpmtool/song_dump.h"

using namespace zpm::authoring;

namespace {

// Exit codes: the table every program of the project uses.
enum ExitCode : int {
    kExitOk = zpm::cli::kExitOk,
    kExitUsage = zpm::cli::kExitBadCommandLine,   // 1: the command line cannot be understood
    kExitUnreadable = zpm::cli::kExitUnreadable,  // 2: an input is missing, a folder, unreadable or too large
    kExitInvalid = zpm::cli::kExitInvalid,        // 3: an input does not hold what its kind needs
    kExitOutput = zpm::cli::kExitOutput,          // 4: the output cannot be written (or is one of the inputs)
};

int exit_code_of(FileFault f) {
    switch (f) {
    case FileFault::unreadable: return kExitUnreadable;
    case FileFault::invalid: return kExitInvalid;
    case FileFault::output: return kExitOutput;
    }
    return kExitInvalid;
}

struct Verbosity {
    bool verbose = false, quiet = false;
};

// The summary of what was written goes to standard output when that is a
// terminal, or anywhere with -v; to stderr when the file itself went to
// standard output.
void print_summary(const Verbosity& v, const std::string& output, const std::string& text) {
    if (v.quiet) return;
    if (output == "-") {
        if (v.verbose || isatty(STDERR_FILENO)) std::cerr << "standard output: " << text;
    } else if (v.verbose || isatty(STDOUT_FILENO)) {
        std::cout << output << ": " << text;
    }
}

Json read_json(const std::string& path) {
    const std::string text = read_text_file(path);
    try {
        return bank_json_parse(text);
    } catch (const Json::exception& e) {   // syntax errors, and numbers beyond a double's range
        throw FileError(path + ": not valid JSON: " + e.what());
    } catch (const BankError& e) {         // nested too deeply
        throw FileError(path + ": " + e.what());
    }
}

Bank read_bank(const std::string& path) {
    const Json j = read_json(path);
    try {
        return bank_from_json(j);
    } catch (const BankError& e) {
        throw FileError(path + ": " + e.what());
    }
}

Song read_song(const std::string& path) {
    try {
        return song_decode(read_file(path, kMaxSongInput));
    } catch (const SongError& e) {
        throw FileError(path + ": not a playable ZPM song: " + e.what());
    }
}

// The bank `build` uses when --bank is left out: the one installed with the
// program (PREFIX/share/zpm/default.json beside PREFIX/bin/zpmtool), or, run
// from a build tree, the source tree's default bank.
std::string default_bank_path() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "zpm" / "default.json";
        if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
    }
#ifdef ZPM_SOURCE_BANK
    if (std::filesystem::is_regular_file(ZPM_SOURCE_BANK, ec)) return ZPM_SOURCE_BANK;
#endif
    return {};
}

struct BuildArgs {
    std::string midi, bank, globals, lyrics, output;
};

void run_build(const BuildArgs& a, const Verbosity& v) {
    BuildInput in;
    in.midi = read_file(a.midi);
    if (a.bank.empty()) throw FileError("no bank given and no default bank installed; name one with --bank", FileFault::unreadable);
    in.bank = read_bank(a.bank);
    if (!a.globals.empty()) {
        try {
            in.globals = globals_from_json(read_json(a.globals));
        } catch (const BankError& e) {
            throw FileError(a.globals + ": " + e.what());
        }
    }
    if (!a.lyrics.empty()) {
        try {
            in.texts = lyrics_parse(read_text_file(a.lyrics));
        } catch (const LyricsError& e) {
            throw FileError(a.lyrics + ": " + e.what());
        }
    }
    BuildOutput out;
    try {
        out = song_build(in);
    } catch (const MidiError& e) {
        throw FileError(a.midi + ": " + e.what());
    } catch (const SongError& e) {
        throw FileError(a.midi + ": " + e.what());
    } catch (const BankError& e) {
        throw FileError(a.bank + ": " + e.what());
    } catch (const LyricsError& e) {
        throw FileError(a.lyrics + ": " + e.what());
    }
    std::vector<std::string> inputs{a.midi, a.bank};
    if (!a.globals.empty()) inputs.push_back(a.globals);
    if (!a.lyrics.empty()) inputs.push_back(a.lyrics);
    write_file_atomically(a.output, out.image, inputs);
    if (!v.quiet)
        for (const std::string& w : out.report.warnings) std::cerr << "zpmtool: warning: " << a.midi << ": " << w << "\n";
    print_summary(v, a.output, build_summary(out));
}

void run_dump(const std::string& path, bool json) {
    const Song song = read_song(path);
    if (json)
        std::cout << song_dump_json(song).dump(1, ' ', false, Json::error_handler_t::replace) << "\n";
    else
        std::cout << "file: " << path << "\n" << song_dump_text(song);
}

void run_bank(const std::string& path, const std::string& output, const Verbosity& v) {
    const Song song = read_song(path);
    std::string note;
    Bank bank;
    try {
        bank = bank_from_song(song.globals, song.patch_map, &note);
    } catch (const BankError& e) {
        throw FileError(path + ": " + e.what());
    }
    Json j = bank_to_json(bank);
    j["description"] = "patches and globals of " + std::filesystem::path(path).filename().string();
    // A file name is bytes, not always UTF-8: what is not becomes U+FFFD.
    write_file_atomically(output, j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", {path});
    if (!note.empty() && !v.quiet) std::cerr << "zpmtool: warning: " << path << ": " << note << "\n";
    print_summary(v, output, std::to_string(bank.patches.size()) + " patches\n");
}

// The program; main checks that what it wrote to standard output arrived.
int run(int argc, char** argv) {
    CLI::App app{"zpmtool: makes ZPM songs from MIDI files and sound banks, and looks inside them", "zpmtool"};
    app.footer(
        "Examples:\n"
        "  zpmtool build song.mid --bank examples/banks/default.json -o song.zpm\n"
        "  zpmtool build song.mid --bank my.json --globals hall.json --lyrics song.txt -o song.zpm\n"
        "  zpmtool dump song.zpm | less\n"
        "  zpmtool dump song.zpm --json > song.json\n"
        "  zpmtool bank song.zpm -o song-bank.json");
    app.require_subcommand(1);
    zpm::cli::add_version_flag(app, "zpmtool");
    Verbosity verbosity;
    app.add_flag("-v,--verbose", verbosity.verbose, "say what was written even when not on a terminal");
    app.add_flag("-q,--quiet", verbosity.quiet, "print errors only");
    app.fallthrough();   // -v and -q may follow the command as well

    BuildArgs b;
    CLI::App* build = app.add_subcommand("build", "Make a ZPM song from a Standard MIDI File and a bank");
    build->add_option("midi", b.midi, "MIDI file (format 0 or 1)")->required();
    b.bank = default_bank_path();
    build->add_option("--bank", b.bank, "sound bank (JSON); default: the installed default bank")
        ->default_str(b.bank.empty() ? "none installed" : b.bank);
    build->add_option("--globals", b.globals, "global effect parameters (JSON), instead of the bank's");
    build->add_option("--lyrics", b.lyrics, "speech texts sung on MIDI channel 16");
    build->add_option("-o,--output", b.output, "ZPM file to write, - for standard output")->required();

    std::string dump_path;
    bool dump_json = false;
    CLI::App* dump = app.add_subcommand("dump", "List everything a ZPM song holds");
    dump->add_option("song", dump_path, "ZPM file")->required();
    dump->add_flag("--json", dump_json, "write JSON instead of text");

    std::string bank_path, bank_output;
    CLI::App* bank = app.add_subcommand("bank", "Extract a song's patches and globals into a bank");
    bank->add_option("song", bank_path, "ZPM file")->required();
    bank->add_option("-o,--output", bank_output, "bank file to write (JSON), - for standard output")->required();
    app.footer(app.get_footer() +
               "\n\nExit codes: 0 done, 1 bad command line, 2 an input cannot be read (missing, a folder,\n"
               "over its size limit), 3 an input is not valid, 4 the output cannot be written.");

    if (const int code = zpm::cli::parse_command_line(app, argc, argv); code >= 0) return code;
    try {
        if (*build) run_build(b, verbosity);
        if (*dump) run_dump(dump_path, dump_json);
        if (*bank) run_bank(bank_path, bank_output, verbosity);
    } catch (const FileError& e) {
        std::cerr << "zpmtool: " << e.what() << "\n";
        return exit_code_of(e.fault);
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    zpm::cli::keep_standard_streams_apart();
    return zpm::cli::finish_standard_output("zpmtool", run(argc, argv));
}
