// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// conzpm: rewrites a ZPM module made with an older synthesizer version into
// the current patch and parameter layout.
//
//   conzpm song.zpm              writes song_new.zpm
//   conzpm song.zpm fixed.zpm    writes fixed.zpm
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "converter/conzpm.h"
#include "cli/program.h"

namespace {

constexpr const char* kHelpFooter =
    "Without outfile the output is infile with \"_new\" put before its last dot\n"
    "(song.zpm -> song_new.zpm), or appended when it has none.\n"
    "A module that is already current is copied with 4 zero bytes appended.\n"
    "\n"
    "Exit codes:\n"
    "  0  written (converted, or already current)\n"
    "  1  no infile given (usage text), or a bad command line\n"
    "  2  infile cannot be opened or read, or is empty\n"
    "  3  the module is damaged: it runs past its end, its patch offsets\n"
    "     are out of order or point outside its patch map, or players would\n"
    "     still refuse it once converted\n"
    "  4  the module holds no patch data (no patch map or no program changes)\n"
    "  5  the module was written by no known synthesizer version\n"
    "  6  the output file cannot be written\n"
    "On every failure the reason goes to stderr and no output file is created\n"
    "or changed.\n"
    "\n"
    "Examples:\n"
    "  conzpm oldsong.zpm              writes oldsong_new.zpm\n"
    "  conzpm oldsong.zpm fixed.zpm    writes fixed.zpm\n"
    "  conzpm -q oldsong.zpm - | zpmplay info -\n";

// The program; main checks that what it wrote to standard output arrived.
int run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(zpm::kConzpmUsage, stdout);
        return zpm::kExitUsage;
    }
    CLI::App app{"Rewrites a ZPM module made with an older synthesizer version into the current layout.",
                 "conzpm"};
    std::string infile, outfile;
    bool quiet = false, verbose = false;
    app.add_option("infile", infile, "the module to convert");
    app.add_option("outfile", outfile, "where to write the converted module, - for standard output");
    app.add_flag("-q,--quiet", quiet, "print errors only");
    app.add_flag("-v,--verbose", verbose, "print every step (the default)");
    zpm::cli::add_version_flag(app, "conzpm");
    app.allow_extras();   // further arguments are ignored
    app.footer(kHelpFooter);
    if (const int code = zpm::cli::parse_command_line(app, argc, argv); code >= 0) return code;
    // Surplus arguments are ignored, but an option nobody knows is a mistake.
    // "--" only says that the names after it are names, even ones with a '-'.
    for (const std::string& extra : app.remaining())
        if (extra.size() > 1 && extra[0] == '-' && extra != "--") {
            std::fprintf(stderr, "conzpm: unknown option %s (see conzpm --help)\n", extra.c_str());
            return zpm::kExitUsage;
        }
    if (infile.empty() && app.count("infile") == 0) {
        std::fputs(zpm::kConzpmUsage, stdout);
        return zpm::kExitUsage;
    }
    // An empty name given on purpose ("$OUT" unset) is a mistake, never a
    // request for the derived name.
    if (infile.empty() || (app.count("outfile") > 0 && outfile.empty())) {
        std::fprintf(stderr, "conzpm: %s name is empty\n", infile.empty() ? "the input" : "the output");
        return zpm::kExitUsage;
    }
    std::FILE* progress = stdout;
    if (quiet) progress = std::fopen("/dev/null", "w");
    const int code = zpm::conzpm_run(infile, outfile, progress ? progress : stdout, stderr);
    if (progress && progress != stdout) std::fclose(progress);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    zpm::cli::keep_standard_streams_apart();
    return zpm::cli::finish_standard_output("conzpm", run(argc, argv), zpm::kExitWriteFailed);
}
