// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/speech_block.h"

#include <cstring>

#include "format/bytes.h"

namespace zpm {

// Writes the block in two passes: the offsets first, then the texts. Offsets count from the
// text_count field, so the first text lies at 4 + 4 * T. For {"ab", "c"} this gives count 2,
// offsets 12 and 15, then "ab\0c\0", 17 bytes in all.
bool speech_block_encode(const std::vector<std::string>& texts, std::vector<uint8_t>& block, std::string& why) {
    block.clear();
    // No texts gives an empty block, not a block holding a count of 0.
    if (texts.empty()) return true;
    append_le_i32(block, static_cast<int32_t>(texts.size()));
    size_t offset = 4 + 4 * texts.size();
    for (const std::string& t : texts) {
        // A reader ends each text at its first zero byte, so an inner zero would cut the text
        // short.
        if (t.find('\0') != std::string::npos) {
            why = "a speech text holds a zero byte";
            return false;
        }
        append_le_i32(block, static_cast<int32_t>(offset));
        offset += t.size() + 1;
    }
    for (const std::string& t : texts) {
        block.insert(block.end(), t.begin(), t.end());
        block.push_back(0);
    }
    // speech_block_played refuses any size of kMaxSpeechSize or more, so the block must stay below
    // it; on failure the block is left empty.
    if (block.size() >= size_t(kMaxSpeechSize)) {
        why = "the speech texts take " + std::to_string(block.size()) + " bytes; players ignore more than " +
              std::to_string(kMaxSpeechSize - 1);
        block.clear();
        return false;
    }
    return true;
}

bool speech_texts_read(const uint8_t* image, size_t size, const SongWalk& walk, int32_t& text_count,
                       const char* (&texts)[kSongTextSlots], std::string& why) {
    for (const char*& t : texts) t = nullptr;
    text_count = 0;
    // A missing field, a size of 0 or a size of kMaxSpeechSize or more counts as having no texts:
    // success, with text_count 0 and every slot null.
    if (!walk.speech_field || !speech_block_played(walk.speech_size)) return true;
    const size_t block = walk.speech_block;
    // The walk read the size field before speech_block, so speech_block is at most size and this
    // does not wrap.
    const size_t left = size - block;
    // A negative size counts as present, so only a positive size is checked against the rest of
    // the image. The 4-byte count must fit in every case.
    if ((walk.speech_size > 0 && uint64_t(walk.speech_size) > left) || left < 4) {
        why = "the speech block runs past the end of the file";
        return false;
    }
    text_count = read_le_i32(image + block);
    // A negative count is returned as stored but reads no offsets.
    const int32_t kept = text_count < 0 ? 0 : text_count;
    // The whole offset table must fit, even the entries past kSongTextSlots. The 64-bit product
    // cannot overflow; a count of 3 needs 12 bytes after the count.
    if (uint64_t(kept) * 4 > left - 4) {
        why = "the speech text table runs past the end of the file";
        return false;
    }
    for (int32_t k = 0; k < kept && k < kSongTextSlots; ++k) {
        // Offsets are signed and relative to the block start. The sum is taken in 64 bits, so a
        // negative or huge offset is caught below.
        const int64_t start = int64_t(block) + read_le_i32(image + block + 4 + 4 * size_t(k));
        if (start < 0 || start >= int64_t(size)) {
            why = "speech text " + std::to_string(k) + " lies outside the file";
            return false;
        }
        // The search stops at the end of the image, so each text handed out ends with a zero byte
        // inside it.
        if (!std::memchr(image + start, 0, size - size_t(start))) {
            why = "speech text " + std::to_string(k) + " has no end before the end of the file";
            return false;
        }
        texts[k] = reinterpret_cast<const char*>(image + start);
    }
    return true;
}

}  // namespace zpm
