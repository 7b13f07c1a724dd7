// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "io/file_io.h"

#include "io/signal_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zpm::io {

namespace {

std::string errno_text() { return std::strerror(errno); }

// The mode open() gives a new file: 0666 less the umask, which can only be
// read by setting it.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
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

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// ---- Reading -----------------------------------------------------------------

std::string size_text(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024, kMiB = 1024 * kKiB, kGiB = 1024 * kMiB;
    if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

enum class Accept { anything, regular_only };

ReadStatus read_whole(const std::string& path, bool from_stdin, Accept accept, size_t limit,
                      std::vector<uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    // Opened without waiting: a FIFO with no writer would otherwise hold the
    // program until one comes, and a terminal is not a file.
    const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = "cannot open the file: " + errno_text();
        return ReadStatus::cannot_open;
    }
    auto finish = [&](ReadStatus s) {
        if (!from_stdin) ::close(fd);
        if (s != ReadStatus::ok) bytes.clear();
        return s;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = "cannot read: " + errno_text();
        return finish(ReadStatus::read_error);
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "is a folder, not a file";
        return finish(ReadStatus::not_a_file);
    }
    // A FIFO is read as its writer writes it, up to the limit; one with no
    // writer reads as empty at once.
    if (S_ISFIFO(st.st_mode) && !from_stdin) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            reason = "cannot read: " + errno_text();
            return finish(ReadStatus::read_error);
        }
    }
    if (accept == Accept::regular_only && !S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        return finish(ReadStatus::not_a_file);
    }
    const std::string too_large = "larger than " + size_text(limit) + ", more than such a file can hold";
    if (S_ISREG(st.st_mode)) {
        if (uint64_t(st.st_size) > limit) {
            reason = too_large;
            return finish(ReadStatus::too_large);
        }
        bytes.resize(size_t(st.st_size) + 1);   // room to see the end, or growth since the size was read
    }
    // Devices and pipes have no size: read straight into the growing buffer
    // and stop one byte past the limit, which proves the input too large
    // without holding it all.
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(std::min(limit + 1, std::max<size_t>(2 * used, 65536)));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                reason = "a device with nothing to read yet (a terminal?), not a song file";
                return finish(ReadStatus::not_a_file);
            }
            reason = "cannot read: " + errno_text();
            return finish(ReadStatus::read_error);
        }
        if (n == 0) break;
        used += size_t(n);
        if (used > limit) {
            reason = too_large;
            return finish(ReadStatus::too_large);
        }
    }
    bytes.resize(used);
    return finish(ReadStatus::ok);
}

}  // namespace

ReadStatus read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
    return read_whole(path, path == "-", Accept::anything, limit, bytes, reason);
}

ReadStatus read_named_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
    return read_whole(path, false, Accept::anything, limit, bytes, reason);
}

ReadStatus read_regular_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                             std::string& reason) {
    return read_whole(path, false, Accept::regular_only, limit, bytes, reason);
}

// ---- Writing -----------------------------------------------------------------

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_standard_output(const std::string& path) {
    if (path == "-") return true;
    struct stat so, sp;
    return ::fstat(STDOUT_FILENO, &so) == 0 && ::stat(path.c_str(), &sp) == 0 && so.st_dev == sp.st_dev &&
           so.st_ino == sp.st_ino;
}

std::string temporary_name_for(const std::string& target) {
    constexpr size_t kNameMax = NAME_MAX;                // 255 on every Linux file system
    constexpr size_t kDecoration = 1 + 7;                // the leading "." and ".XXXXXX"
    const std::string folder = folder_of(target);
    const size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > kNameMax - kDecoration) name.resize(kNameMax - kDecoration);
    return (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, const std::vector<std::string>& inputs, std::string& reason) {
    abandon();
    if (path.empty()) {
        reason = "the output name is empty";
        return false;
    }
    if (path == "-") {
        struct stat st;
        for (const std::string& in : inputs) {
            struct stat si;
            if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::stat(in.c_str(), &si) == 0 &&
                si.st_dev == st.st_dev && si.st_ino == st.st_ino) {
                reason = "standard output is the input " + in + "; refusing to overwrite it";
                return false;
            }
        }
        fd_ = STDOUT_FILENO;
        in_place_ = true;
        owns_fd_ = false;
        seekable_ = false;
        target_ = path;
        return true;
    }
    for (const std::string& in : inputs) {
        if (same_file(path, in)) {
            reason = in == path ? "is also an input; refusing to overwrite it"
                                : "is the same file as the input " + in + "; refusing to overwrite it";
            return false;
        }
    }

    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        reason = "cannot write: " + errno_text();
        return false;
    }
    if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // A pipe or a device is written in place: renaming onto it would put
        // a regular file where the device node or the link to it was.
        // Our own standard output (/dev/stdout, /dev/fd/1) is used as it is:
        // opening it again can be refused, a pipe belonging to another user.
        fd_ = is_standard_output(path) ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                       : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            reason = "cannot write: " + errno_text();
            return false;
        }
        in_place_ = true;
        owns_fd_ = true;
        seekable_ = false;
        target_ = path;
        return true;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        reason = "is a folder";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        reason = "is neither a regular file nor a pipe or character device; refusing to write there";
        return false;
    }

    // Follow a symbolic link to the file it names, so the link stays a link.
    target_ = path;
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (!exists) {
            reason = "is a link to a file that does not exist; refusing to replace the link";
            return false;
        }
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            reason = "cannot follow the link: " + errno_text();
            return false;
        }
        target_ = real;
        std::free(real);
    }

    temp_ = temporary_name_for(target_);
    {
        SignalBlock block;
        install_cleanup_handlers();
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            reason = "cannot create a file in " + folder_of(target_) + ": " + errno_text();
            temp_.clear();
            return false;
        }
        slot_ = claim_cleanup_slot(temp_);
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private: give it the mode the target has, or
    // the one a new file gets under the user's umask.
    if (exists) {
        ::fchmod(fd_, st.st_mode & 07777);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(fd_, st.st_uid, st.st_gid);   // kept where allowed
    } else {
        ::fchmod(fd_, new_file_mode());
    }
    in_place_ = false;
    owns_fd_ = true;
    seekable_ = true;
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string& reason) {
    if (fd_ < 0) {
        reason = "not open";
        return false;
    }
    if (!write_all(fd_, static_cast<const uint8_t*>(data), size)) {
        reason = "write error: " + errno_text();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& reason) {
    if (fd_ < 0) {
        reason = "not open";
        return false;
    }
    if (in_place_) {
        // Pipes and devices have nothing to flush; standard output redirected
        // into a file does.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
            reason = "write error: " + errno_text();
            abandon();
            return false;
        }
        const bool closed = !owns_fd_ || ::close(fd_) == 0;
        fd_ = -1;
        if (!closed) {
            reason = "write error: " + errno_text();
            return false;
        }
        return true;
    }
    if (::fsync(fd_) != 0) {
        reason = "write error: " + errno_text();
        abandon();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        reason = "write error: " + errno_text();
        abandon();
        return false;
    }
    {
        SignalBlock block;
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            reason = "cannot replace: " + errno_text();
            ::unlink(temp_.c_str());
            release_cleanup_slot(slot_);
            slot_ = -1;
            temp_.clear();
            return false;
        }
        release_cleanup_slot(slot_);
        slot_ = -1;
        temp_.clear();
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        SignalBlock block;
        ::unlink(temp_.c_str());
        release_cleanup_slot(slot_);
        slot_ = -1;
        temp_.clear();
    }
}

}  // namespace zpm::io
