// Conventions every command-line program shares: the version line, and
// what a command line that cannot be parsed exits with.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"

namespace zpm::cli {

// What --version prints: "zpmtool 1.0.0", then the copyright and licence
// lines.
std::string version_line(const std::string& program);

// Adds --version (and -V) to app.
inline void add_version_flag(CLI::App& app, const std::string& program) {
    app.set_version_flag("-V,--version", version_line(program), "print the version and exit");
}

// Makes sure the three standard streams are open before the program opens a
// file: a stream closed by the caller (`>&-`) would otherwise be the number
// the next file gets, and text meant for the terminal would land in it. A
// closed one is taken by /dev/null opened the wrong way round, so that every
// write to it fails and is reported instead of vanishing.
void keep_standard_streams_apart();

// Flushes and closes standard output at the end of a program. When anything
// written to it was lost (a full disk, /dev/full, a closed stream), prints
// "program: standard output: write error: ..." and returns failure_code if
// code was success; otherwise returns code.
int finish_standard_output(const char* program, int code, int failure_code = kExitOutput);

// Parses argv; -1 when the program goes on, otherwise its exit code: 0 after
// --help or --version, kExitBadCommandLine (with CLI11's message) otherwise.
inline int parse_command_line(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitBadCommandLine;
    }
    return -1;
}

}  // namespace zpm::cli
