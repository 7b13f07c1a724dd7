#include "cli/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace zpm::cli {

std::string version_line(const std::string& program) {
    return program + " " + ZPM_VERSION + "\n" ZPM_COPYRIGHT "\nLicence: " ZPM_LICENSE
                                         " <https://spdx.org/licenses/" ZPM_LICENSE ".html>";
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

}  // namespace zpm::cli
