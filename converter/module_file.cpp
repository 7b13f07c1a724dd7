#include "converter/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zpm {

std::string converted_name(const std::string& infile) {
    const size_t dot = infile.rfind('.');
    if (dot == std::string::npos) return infile + "_new";
    return infile.substr(0, dot) + "_new" + infile.substr(dot);
}

namespace {

std::string errno_text() { return std::strerror(errno); }

// The mode open() would give a new file: 0666 less the umask, which can
// only be read by setting it.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool read_module_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = "cannot open: " + errno_text();
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = "cannot read: " + errno_text();
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "is a folder, not a module";
        ::close(fd);
        return false;
    }
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = "cannot read: " + errno_text();
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (bytes.empty()) {
        reason = "the file is empty";
        return false;
    }
    return true;
}

bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = "cannot create a file beside " + path + ": " + errno_text();
        return false;
    }
    struct stat st;
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode();
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (!ok) reason = "cannot write " + temp + ": " + errno_text();
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = "cannot write " + temp + ": " + errno_text();
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = "cannot rename " + temp + " to " + path + ": " + errno_text();
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace zpm
