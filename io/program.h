// Conventions every command-line program shares: the version line, and
// what a command line that cannot be parsed exits with.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "io/exit_codes.h"

namespace zpm::cli {

// "zpmtool 0.1.0": what --version prints.
std::string version_line(const std::string& program);

// Adds --version (and -V) to app.
inline void add_version_flag(CLI::App& app, const std::string& program) {
    app.set_version_flag("-V,--version", version_line(program), "print the version and exit");
}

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
