// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Whole-file reading and writing for the authoring tool, over the tools'
// common file helper: every read is bounded, and a written file appears
// complete or not at all (see io/file_io.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/file_io.h"

namespace zpm::authoring {

// What went wrong, as the tool's exit codes tell it.
enum class FileFault { unreadable, invalid, output };

class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& what, FileFault fault = FileFault::invalid)
        : std::runtime_error(what), fault(fault) {}
    FileFault fault;
};

// The largest inputs the tool reads: a Standard MIDI File beyond 64 MiB
// (hours of dense music fit in far less), a song beyond the limit every
// program keeps, a bank, global-parameter or lyrics file beyond 16 MiB.
inline constexpr size_t kMaxBinaryInput = size_t(64) << 20;
inline constexpr size_t kMaxSongInput = io::kMaxSongFileSize;
inline constexpr size_t kMaxTextInput = size_t(16) << 20;

// FileError(unreadable) names the file and the reason.
std::vector<uint8_t> read_file(const std::string& path, size_t limit = kMaxBinaryInput);
std::string read_text_file(const std::string& path, size_t limit = kMaxTextInput);

// "-" writes to standard output. FileError(output) when path is one of
// inputs or cannot be written; an existing file is then left as it was.
void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           const std::vector<std::string>& inputs = {});
void write_file_atomically(const std::string& path, const std::string& text,
                           const std::vector<std::string>& inputs = {});

}  // namespace zpm::authoring
