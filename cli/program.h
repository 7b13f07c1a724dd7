// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Conventions every command-line program shares: the version line, help
// that fits the terminal, and what a command line that cannot be parsed
// prints and exits with.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"

namespace zpm::cli {

// What --version prints: "zpmtool 1.0.0", then the copyright and licence
// lines.
std::string version_line(const std::string& program);
// "zpmplay 1.0.0": the first line of it, as files name the program that wrote them.
std::string name_and_version(const std::string& program);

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

// Columns for help text: the terminal's on standard output, else $COLUMNS,
// else 80.
int help_columns();

// Help whose lines fit `columns`: option descriptions wrap into their
// column, description and footer lines wrap at a space and keep their indent.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(int columns) : columns_(columns) {}
    std::string make_option_desc(const CLI::Option* opt) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;

private:
    int columns_;
};

// Text wrapped at spaces: the first line takes at most `columns`, each
// continuation line starts with `indent` spaces and takes at most `columns`
// in all; a word longer than that stays whole.
std::string wrap_text(const std::string& text, int columns, int indent);

// What a parse error says after the program's name: "unknown option --bogus",
// "unexpected argument x", or CLI11's own message.
std::string parse_error_text(const CLI::ParseError& e);

// Parses argv with help that fits the terminal; -1 when the program goes on,
// otherwise its exit code: 0 after --help or --version, kExitBadCommandLine
// otherwise, after "PROGRAM: what is wrong" and a pointer to --help on
// stderr (PROGRAM: the app's name, "zpmplay render" for a verb).
int parse_command_line(CLI::App& app, int argc, char** argv);

}  // namespace zpm::cli
