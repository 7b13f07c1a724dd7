// Where the parts of a module lie, as the converter sees them. The converter
// walks a module with limits of its own, wider than the player's for the
// global block, so that it can read any module the player might refuse; it
// records only what version detection and conversion need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zpm {

// Beyond these the walk stops and the module counts as having no patch map.
inline constexpr uint32_t kConvertMaxGlobalsSize = 131072;
inline constexpr uint32_t kConvertMaxPatchMapSize = 1048576;
// A speech size field of 0..8192 after the patch map is taken as a block.
inline constexpr int32_t kConvertMaxSpeechSize = 8192;

struct ProgramTrack {
    int32_t count;      // 0 for a channel without notes
    size_t position;    // first byte of the track's time planes
};

struct ModuleInfo {
    size_t globals_size_field;   // offset of the globals_size field
    uint32_t globals_size;
    size_t globals;              // offset of the global parameter block
    uint32_t patch_map_size;     // 0 when the walk stopped before it
    size_t patch_map;            // offset of the patch map
    int32_t speech_size;         // 0 when there is no speech block
    size_t speech_block;         // offset of the speech bytes (after the size field)
    ProgramTrack programs[16];
};

// Walks the image. False when a count is negative or a track, block or
// field would reach past the end of the image; reason then says where.
// A size over the converter's limits is not a failure: the walk stops and
// leaves the later fields 0.
bool module_walk(const uint8_t* image, size_t size, ModuleInfo& info, std::string* reason = nullptr);

// Little-endian 32-bit value at p.
uint32_t read_u32(const uint8_t* p);
void write_u32(uint8_t* p, uint32_t v);

}  // namespace zpm
