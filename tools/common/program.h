// Conventions every command-line program shares: the version line, help
// that fits the terminal, and what a command line that cannot be parsed
// prints and exits with.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "tools/common/exit_codes.h"

namespace zpm::cli {

// "zpmtool 0.1.0": what --version prints.
std::string version_line(const std::string& program);

// Adds --version (and -V) to app.
inline void add_version_flag(CLI::App& app, const std::string& program) {
    app.set_version_flag("-V,--version", version_line(program), "print the version and exit");
}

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
