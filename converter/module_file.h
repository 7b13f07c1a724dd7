// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The converter's file work: the derived output name, reading a whole
// module, and writing the result so that a failed run leaves no half-written
// or emptied file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zpm {

// infile with "_new" put before its last "." (anywhere in the string, so a
// dot in a folder name counts), or appended when there is no dot.
std::string converted_name(const std::string& infile);

// Reads the whole file, up to the largest song a program reads. False with a
// reason when it cannot be opened or read, is empty or larger than that.
bool read_module_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);

// Writes bytes to path as the tools' common file helper does: "-" is
// standard output, a pipe or device is written in place, a file is replaced
// whole or left as it was. Refused when path is the same file as input.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& input,
                          std::string& reason);

}  // namespace zpm
