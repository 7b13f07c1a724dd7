// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/file_io.h"

#include "io/file_io.h"

namespace zpm::authoring {

// Any status other than ok from the common helper becomes FileError(unreadable), with the helper's
// reason after the path; bytes are returned only on success.
std::vector<uint8_t> read_file(const std::string& path, size_t limit) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (io::read_file(path, limit, bytes, reason) != io::ReadStatus::ok)
        throw FileError(path + ": " + reason, FileFault::unreadable);
    return bytes;
}

std::string read_text_file(const std::string& path, size_t limit) {
    const std::vector<uint8_t> b = read_file(path, limit);
    // The bytes are copied unchanged, so zero bytes or invalid text encodings stay in the string
    // for the caller's parser to deal with.
    return std::string(b.begin(), b.end());
}

void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           const std::vector<std::string>& inputs) {
    io::OutputFile out;
    std::string reason;
    // The steps short-circuit: write runs only after open succeeds and commit only after write, so
    // the reason in the FileError is the one from the first step that failed.
    if (!out.open(path, inputs, reason) || !out.write(bytes.data(), bytes.size(), reason) || !out.commit(reason))
        throw FileError(path + ": " + reason, FileFault::output);
}

void write_file_atomically(const std::string& path, const std::string& text, const std::vector<std::string>& inputs) {
    // The text is turned into bytes so both overloads share one open, write and commit path.
    write_file_atomically(path, std::vector<uint8_t>(text.begin(), text.end()), inputs);
}

}  // namespace zpm::authoring
