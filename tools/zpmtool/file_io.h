// Whole-file reading and writing for the authoring tool. A written file
// appears complete or not at all: the bytes go to a temporary file in the
// same folder, which is renamed over the target at the end.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zpm::authoring {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> read_file(const std::string& path);
std::string read_text_file(const std::string& path);
void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes);
void write_file_atomically(const std::string& path, const std::string& text);

}  // namespace zpm::authoring
