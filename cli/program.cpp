// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "cli/program.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace zpm::cli {

namespace {

constexpr int kDefaultColumns = 80;
// Help narrower than this is not worth wrapping for.
constexpr int kNarrowestHelp = 40;

int leading_spaces(const std::string& line) {
    return static_cast<int>(std::min(line.find_first_not_of(' '), line.size()));
}

// Every line of text wrapped on its own; the continuation of an indented
// line (an example) is indented two more.
std::string wrap_lines(const std::string& text, int columns) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!first) out += '\n';
        first = false;
        const int indent = leading_spaces(line);
        const int later = indent > 0 ? indent + 2 : 0;
        out += wrap_text(line, columns, later);
    }
    if (!text.empty() && text.back() == '\n') out += '\n';
    return out;
}

}  // namespace

std::string name_and_version(const std::string& program) { return program + " " + ZPM_VERSION; }

std::string version_line(const std::string& program) {
    return name_and_version(program) +
           "\n" ZPM_COPYRIGHT "\nLicence: " ZPM_LICENSE " <https://spdx.org/licenses/" ZPM_LICENSE ".html>";
}

void keep_standard_streams_apart() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open() returns the lowest free number: fd itself.
        const int taken = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (taken >= 0 && taken != fd) ::close(taken);
    }
}

int finish_standard_output(const char* program, int code, int failure_code) {
    // std::cout shares stdio's stream (synchronised, as by default), so one
    // flush covers both; a failure on the way set the stream's error flag.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    int error = flushed ? 0 : errno;
    std::cout.flush();
    bool lost = !flushed || std::cout.fail() || std::ferror(stdout);
    errno = 0;
    if (std::fclose(stdout) != 0) {
        lost = true;
        if (error == 0) error = errno;
    }
    if (!lost) return code;
    std::fprintf(stderr, "%s: standard output: write error%s%s\n", program, error ? ": " : "",
                 error ? std::strerror(error) : "");
    return code == kExitOk ? failure_code : code;
}

int help_columns() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return kDefaultColumns;
}

std::string wrap_text(const std::string& text, int columns, int indent) {
    // Breaks go at a single space each, so runs of spaces that line up a
    // table stay as they are.
    std::string out, rest = text;
    int room = columns;
    while (static_cast<int>(rest.size()) > room) {
        // Never at the spaces that indent the line.
        const size_t words = std::min(rest.find_first_not_of(' '), rest.size());
        size_t cut = rest.rfind(' ', static_cast<size_t>(std::max(0, room)));
        if (cut == std::string::npos || cut <= words) cut = rest.find(' ', std::max(words, static_cast<size_t>(std::max(0, room))));
        if (cut == std::string::npos) break;
        out += rest.substr(0, cut) + "\n" + std::string(static_cast<size_t>(indent), ' ');
        rest.erase(0, rest.find_first_not_of(' ', cut));
        room = columns - indent;
    }
    return out + rest;
}

std::string WrappingFormatter::make_option_desc(const CLI::Option* opt) const {
    const int room = std::max(kNarrowestHelp / 4, columns_ - 1 - static_cast<int>(get_column_width()));
    // CLI11 indents each line after a newline to the description's column.
    return wrap_text(CLI::Formatter::make_option_desc(opt), room, 0);
}

std::string WrappingFormatter::make_description(const CLI::App* app) const {
    return wrap_lines(CLI::Formatter::make_description(app), std::max(kNarrowestHelp, columns_ - 1));
}

std::string WrappingFormatter::make_footer(const CLI::App* app) const {
    return wrap_lines(CLI::Formatter::make_footer(app), std::max(kNarrowestHelp, columns_ - 1));
}

std::string parse_error_text(const CLI::ParseError& e) {
    std::string text = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // "The following argument(s) were not expected: --bogus x"
        std::istringstream extras(text.substr(text.find(':') + 1));
        std::string extra, said;
        while (extras >> extra)
            said += (said.empty() ? "" : "; ") +
                    std::string(extra.size() > 1 && extra[0] == '-' ? "unknown option " : "unexpected argument ") + extra;
        if (!said.empty()) return said;
    }
    return text;
}

int parse_command_line(CLI::App& app, int argc, char** argv) {
    const auto formatter = std::make_shared<WrappingFormatter>(help_columns());
    app.formatter(formatter);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) sub->formatter(formatter);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e) == 0 ? 0 : kExitBadCommandLine;
        std::string program = app.get_name();
        if (program.empty() && argc > 0) program = argv[0];
        std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", program.c_str(),
                     parse_error_text(e).c_str());
        return kExitBadCommandLine;
    }
    return -1;
}

}  // namespace zpm::cli
