// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Little-endian integers in ZPM bytes, and a reader that never leaves the
// bytes it was given. Every multi-byte number of the format is little-endian;
// these are the only helpers that assemble or split one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zpm {

inline uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t read_le_i32(const uint8_t* p) { return static_cast<int32_t>(read_le32(p)); }

inline void write_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void append_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void append_le_i32(std::vector<uint8_t>& out, int32_t v) { append_le32(out, static_cast<uint32_t>(v)); }

// Reads forward through size bytes at image. Every read and skip is checked
// against the end first, in 64 bits, so that no count taken from a file can
// wrap the position; a failed step leaves the position where it was.
class ByteReader {
public:
    ByteReader(const uint8_t* image, size_t size) : image_(image), size_(size) {}

    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    bool at_end() const { return pos_ == size_; }
    bool fits(uint64_t bytes) const { return bytes <= left(); }
    const uint8_t* here() const { return image_ + pos_; }

    bool read_u32(uint32_t& v) {
        if (!fits(4)) return false;
        v = read_le32(image_ + pos_);
        pos_ += 4;
        return true;
    }
    bool read_i32(int32_t& v) {
        uint32_t u;
        if (!read_u32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool skip(uint64_t bytes) {
        if (!fits(bytes)) return false;
        pos_ += static_cast<size_t>(bytes);
        return true;
    }

private:
    const uint8_t* image_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace zpm
