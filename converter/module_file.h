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

// Reads the whole file. False with a reason when it cannot be opened or read.
bool read_module_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);

// Writes bytes to a new file in path's folder and renames it onto path, so
// that path is either replaced whole or left as it was. An existing file
// keeps its permissions; a new one gets the usual ones for the user's umask.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason);

}  // namespace zpm
