// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>

namespace zpm::tools {

namespace {

constexpr int kDefaultWidth = 80;
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";

// What the signal handlers need lives here; nothing else does.
volatile sig_atomic_t g_quit_signal = 0;
volatile sig_atomic_t g_redraw = 0;
// Nonzero while a Terminal holds raw mode; every restore checks it, so the handlers leave the
// terminal alone outside that span.
volatile sig_atomic_t g_raw_active = 0;
// Kept in globals so that the signal handlers can reapply either setting.
termios g_saved_termios;
termios g_raw_termios;
std::terminate_handler g_previous_terminate = nullptr;

// Loops over partial writes and stops on any error or zero-length write; it calls only strlen and
// write, so the handlers may use it.
void write_all(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void install(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Only async-signal-safe calls from here on.
void restore_terminal_now() {
    if (!g_raw_active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    write_all(STDOUT_FILENO, kShowCursor);
}

// The first ending signal is only recorded for the main loop to see; a second one restores the
// terminal and exits at once with 128 + the signal.
void on_quit_signal(int sig) {
    if (g_quit_signal) {
        // A second signal while the first is being handled: leave now.
        restore_terminal_now();
        _exit(128 + sig);
    }
    g_quit_signal = sig;
}

void on_resize(int) { g_redraw = 1; }

void on_stop_signal(int) {
    restore_terminal_now();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);   // delivered when this handler returns
}

// Raw mode and the hidden cursor come back only while a Terminal is live; the stop handler, reset
// to the default just before the stop, is put back here.
void on_continue_signal(int) {
    if (g_raw_active) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_termios);
        write_all(STDOUT_FILENO, kHideCursor);
    }
    signal(SIGTSTP, on_stop_signal);
    g_redraw = 1;
}

// An abort or a crash: the terminal back, then the default action, so the
// process still ends by that signal (and dumps core where it would).
void on_fatal_signal(int sig) {
    restore_terminal_now();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Restores first, then chains to the handler that was in place before; abort follows if that one
// returns.
[[noreturn]] void on_terminate() {
    restore_terminal_now();
    // Size of the buffer the library fills with its one-line reason when a song does not open.
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

}  // namespace

void install_player_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(sig, on_quit_signal);
    install(SIGWINCH, on_resize, SA_RESTART);
}

int quit_signal() { return g_quit_signal; }

// Clears the flag as it reads it, so each resize or continue yields a single true.
bool take_redraw() {
    if (!g_redraw) return false;
    g_redraw = 0;
    return true;
}

bool terminal_is_dumb(const char* term_env) {
    return term_env == nullptr || *term_env == '\0' || std::strcmp(term_env, "dumb") == 0;
}

// When standard input is not a terminal, tcgetattr fails and nothing changes: no raw mode, no
// handlers, and g_raw_active stays 0.
Terminal::Terminal() {
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return;
    g_raw_termios = g_saved_termios;
    // Without ICANON and ECHO, keys arrive one at a time and are not echoed; VMIN and VTIME of 0
    // make read return at once with whatever is waiting.
    g_raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    g_raw_termios.c_cc[VMIN] = 0;
    g_raw_termios.c_cc[VTIME] = 0;
    // The saved settings and the flag are in place before any handler is installed, so a signal
    // arriving part-way through can still restore.
    g_raw_active = 1;
    install(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue_signal);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) install(sig, on_fatal_signal, SA_RESETHAND);
    g_previous_terminate = std::set_terminate(on_terminate);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_termios);
    write_all(STDOUT_FILENO, kHideCursor);
}

Terminal::~Terminal() {
    restore_terminal_now();
    // Cleared after the restore, so a later signal no longer touches the terminal.
    g_raw_active = 0;
    std::set_terminate(g_previous_terminate);
    for (int sig : {SIGTSTP, SIGCONT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, SIG_DFL);
}

int Terminal::width() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return kDefaultWidth;
}

std::string Terminal::read_input(int timeout_ms) {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    // A time-out, an interrupting signal or no readable event all give an empty string; one read
    // takes at most 64 bytes and leaves the rest for the next call.
    if (poll(&pfd, 1, timeout_ms) <= 0 || !(pfd.revents & POLLIN)) return {};
    char buf[64];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace zpm::tools
