// zpmtool: makes ZPM songs from MIDI files and sound banks, lists what a song
// holds, and extracts a song's sounds into a bank.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/file_io.h"
#include "tools/zpmtool/lyrics.h"
#include "tools/zpmtool/song_build.h"
#include "tools/zpmtool/song_dump.h"

using namespace zpm::authoring;

namespace {

constexpr int kExitFailure = 1;

Json read_json(const std::string& path) {
    const std::string text = read_text_file(path);
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {   // syntax errors, and numbers beyond a double's range
        throw FileError(path + ": not valid JSON: " + e.what());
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
        return song_decode(read_file(path));
    } catch (const SongError& e) {
        throw FileError(path + ": not a playable ZPM song: " + e.what());
    }
}

struct BuildArgs {
    std::string midi, bank, globals, lyrics, output;
    bool verbose = false, quiet = false;
};

void run_build(const BuildArgs& a) {
    BuildInput in;
    in.midi = read_file(a.midi);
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
    }
    write_file_atomically(a.output, out.image);
    for (const std::string& w : out.report.warnings) std::cerr << "zpmtool: warning: " << a.midi << ": " << w << "\n";
    if (!a.quiet && (a.verbose || isatty(STDOUT_FILENO))) std::cout << a.output << ": " << build_summary(out);
}

void run_dump(const std::string& path, bool json) {
    const Song song = read_song(path);
    if (json)
        std::cout << song_dump_json(song).dump(1) << "\n";
    else
        std::cout << "file: " << path << "\n" << song_dump_text(song);
}

void run_bank(const std::string& path, const std::string& output) {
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
    write_file_atomically(output, j.dump(2) + "\n");
    if (!note.empty()) std::cerr << "zpmtool: warning: " << path << ": " << note << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zpmtool: makes ZPM songs from MIDI files and sound banks, and looks inside them"};
    app.footer(
        "Examples:\n"
        "  zpmtool build song.mid --bank examples/banks/default.json -o song.zpm\n"
        "  zpmtool build song.mid --bank my.json --globals hall.json --lyrics song.txt -o song.zpm\n"
        "  zpmtool dump song.zpm | less\n"
        "  zpmtool dump song.zpm --json > song.json\n"
        "  zpmtool bank song.zpm -o song-bank.json");
    app.require_subcommand(1);

    BuildArgs b;
    CLI::App* build = app.add_subcommand("build", "Make a ZPM song from a Standard MIDI File and a bank");
    build->add_option("midi", b.midi, "MIDI file (format 0 or 1)")->required();
    build->add_option("--bank", b.bank, "sound bank (JSON)")->required();
    build->add_option("--globals", b.globals, "global effect parameters (JSON), instead of the bank's");
    build->add_option("--lyrics", b.lyrics, "speech texts sung on MIDI channel 16");
    build->add_option("-o,--output", b.output, "ZPM file to write")->required();
    build->add_flag("-v,--verbose", b.verbose, "print what went into the song even when not on a terminal");
    build->add_flag("-q,--quiet", b.quiet, "print warnings only");

    std::string dump_path;
    bool dump_json = false;
    CLI::App* dump = app.add_subcommand("dump", "List everything a ZPM song holds");
    dump->add_option("song", dump_path, "ZPM file")->required();
    dump->add_flag("--json", dump_json, "write JSON instead of text");

    std::string bank_path, bank_output;
    CLI::App* bank = app.add_subcommand("bank", "Extract a song's patches and globals into a bank");
    bank->add_option("song", bank_path, "ZPM file")->required();
    bank->add_option("-o,--output", bank_output, "bank file to write (JSON)")->required();

    CLI11_PARSE(app, argc, argv);
    try {
        if (*build) run_build(b);
        if (*dump) run_dump(dump_path, dump_json);
        if (*bank) run_bank(bank_path, bank_output);
    } catch (const FileError& e) {
        std::cerr << "zpmtool: " << e.what() << "\n";
        return kExitFailure;
    }
    return 0;
}
