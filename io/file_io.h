// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Reading and writing whole files for the library and every program, so that
// no file name can exhaust memory or hang on an endless input, and no
// command line can damage a file the user owns.
//
// Reading stops one byte past a limit the caller names: /dev/zero, a pipe
// that never ends or a huge file fails at once with a reason.
//
// Writing goes where the name leads:
//   "-"                           standard output, in place;
//   a FIFO or a character device  in place (/dev/null, /dev/stdout, a pipe);
//   a regular file or a new name  a temporary file beside it, renamed onto it
//                                 once complete and on disk; an existing file
//                                 keeps its mode, a new one gets the umask's;
//                                 a symbolic link stays a link, its target
//                                 is replaced;
//   anything else (a folder, a block device) is refused.
// An output that is one of the inputs (same device and inode, whatever the
// names) is refused before anything is written. A temporary file is removed
// on failure and on every catchable signal, after which the program dies by
// that signal, so a shell sees 130 for Ctrl-C and 143 for SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zpm::io {

// The largest song file any program reads. The format's own limits (a
// patch map of 1 MiB, global and speech blocks of a few KiB) leave the
// tracks: 16 MiB hold some three million note events, where a dense song
// of several minutes takes 40 KiB.
inline constexpr size_t kMaxSongFileSize = size_t(16) << 20;

// Why a read failed; each program maps these onto its exit codes.
enum class ReadStatus { ok, cannot_open, not_a_file, read_error, too_large };

// Reads the whole file (or standard input for "-") into bytes. Never reads
// more than limit + 1 bytes. reason: one line, without the file name.
// The open never waits: a FIFO is read as its writer writes it (one with no
// writer reads as empty at once), a device until it ends or passes the
// limit (/dev/zero fails at once), and a device with nothing to read yet
// (a terminal) is refused.
ReadStatus read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason);
// The same for the file of that name, "-" included: what a library reads.
ReadStatus read_named_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason);
// The same for a regular file only: a FIFO or a device is refused at once
// ("not a regular file"), for a program that must not wait on any input.
ReadStatus read_regular_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                             std::string& reason);

// Sizes as people read them: "64 MiB", "512 KiB", "300 bytes".
std::string size_text(uint64_t bytes);

// A file being written. Usage: open, write (or hand fd() to a library),
// then commit; destroying it without commit leaves nothing behind.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Refuses an output that is one of inputs, a folder or a block device.
    bool open(const std::string& path, const std::vector<std::string>& inputs, std::string& reason);
    int fd() const { return fd_; }
    // False for standard output, FIFOs and devices: a container whose header
    // needs to be rewritten at the end cannot go there.
    bool seekable() const { return seekable_; }
    bool write(const void* data, size_t size, std::string& reason);
    // Flushes to disk and renames the temporary file onto the target.
    bool commit(std::string& reason);
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();

private:
    int fd_ = -1;
    bool in_place_ = false, seekable_ = false, owns_fd_ = false;
    int slot_ = -1;            // the temporary file's entry in the signal cleanup list
    std::string target_, temp_;
};

// Whether path is "-" or names the file standard output writes to, so that
// messages meant for standard output go elsewhere.
bool is_standard_output(const std::string& path);

// Whether two names lead to the same file (device and inode, following links).
bool same_file(const std::string& a, const std::string& b);

// The name for a temporary file beside target: hidden, unique through the
// trailing XXXXXX of mkstemp, and never longer than a file name may be.
std::string temporary_name_for(const std::string& target);

}  // namespace zpm::io
