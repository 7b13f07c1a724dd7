// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "converter/module_file.h"

#include "io/file_io.h"

namespace zpm {

std::string converted_name(const std::string& infile) {
    // The last dot decides: song.zpm has it at 4, giving song_new.zpm; a name without one, such as
    // song, gives song_new.
    const size_t dot = infile.rfind('.');
    if (dot == std::string::npos) return infile + "_new";
    return infile.substr(0, dot) + "_new" + infile.substr(dot);
}

bool read_module_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    // Any status other than ok fails, keeping the reason read_file gave; an empty file reads as ok
    // and is refused just after.
    if (io::read_file(path, io::kMaxSongFileSize, bytes, reason) != io::ReadStatus::ok) return false;
    if (bytes.empty()) {
        reason = "the file is empty";
        return false;
    }
    return true;
}

bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& input,
                          std::string& reason) {
    io::OutputFile out;
    // Short-circuit order: commit is reached only once open has accepted path against input and
    // every byte has been written.
    return out.open(path, {input}, reason) && out.write(bytes.data(), bytes.size(), reason) && out.commit(reason);
}

}  // namespace zpm
