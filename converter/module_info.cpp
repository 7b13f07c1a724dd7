/*
 * Walks a module image in file order (header, tempo track, sixteen channels each with note,
 * program, pitch-bend and seven controller tracks, then the global block, patch map and optional
 * speech block), recording offsets and sizes in ModuleInfo. Cursor carries the one position; each
 * track is a 32-bit count followed by that many fixed-size events, skipped after a bounds check. A
 * size beyond the converter's limits ends the walk successfully, leaving the later fields zero.
 */
#include "converter/module_info.h"

#include <cstring>

namespace zpm {

// Copies four bytes through memcpy, so p needs no alignment.
uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void write_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

namespace {

// Layout of the parts the walk skips, in bytes per event.
constexpr uint64_t kTempoEventBytes = 10;
constexpr uint64_t kNoteEventBytes = 5;
constexpr uint64_t kProgramEventBytes = 4;
constexpr uint64_t kBendEventBytes = 5;
constexpr uint64_t kControllerEventBytes = 4;
constexpr int kControllerTrackCount = 7;

// Every read and skip is checked against the end in 64 bits, so that no
// count from the file can wrap the position.
class Cursor {
public:
    Cursor(const uint8_t* image, size_t size) : image_(image), size_(size) {}

    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }

    bool read_u32(uint32_t& v) {
        if (left() < 4) return false;
        v = zpm::read_u32(image_ + pos_);
        pos_ += 4;
        return true;
    }
    bool skip(uint64_t bytes) {
        if (bytes > left()) return false;
        pos_ += static_cast<size_t>(bytes);
        return true;
    }
    // A count followed by count events of the given size.
    bool track(uint64_t event_bytes, int32_t* count_out = nullptr) {
        uint32_t count;
        // A count with its top bit set is negative as int32_t and refused; the product is then
        // taken in 64 bits, so even 0x7FFFFFFF times 10 cannot wrap.
        if (!read_u32(count) || static_cast<int32_t>(count) < 0) return false;
        if (count_out) *count_out = static_cast<int32_t>(count);
        return skip(uint64_t(count) * event_bytes);
    }

private:
    const uint8_t* image_;
    size_t size_;
    size_t pos_ = 0;
};

bool fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

}  // namespace

bool module_walk(const uint8_t* image, size_t size, ModuleInfo& info, std::string* reason) {
    // Starting from a value-initialised ModuleInfo makes every field the walk never reaches 0.
    info = ModuleInfo{};
    Cursor c(image, size);

    uint32_t time_division, max_time;
    if (!c.read_u32(time_division) || !c.read_u32(max_time))
        return fail(reason, "the file ends inside its header");
    (void)time_division;
    (void)max_time;
    if (!c.track(kTempoEventBytes)) return fail(reason, "the tempo track runs past the end of the file");

    for (int ch = 0; ch < 16; ++ch) {
        const std::string where = "channel " + std::to_string(ch) + ": ";
        uint32_t notes;
        if (!c.read_u32(notes)) return fail(reason, where + "the file ends before its note count");
        if (static_cast<int32_t>(notes) < 0) return fail(reason, where + "negative note count");
        // A channel without notes stores no other tracks, so the walk moves straight to the next
        // channel and its ProgramTrack stays 0.
        if (notes == 0) continue;
        if (!c.skip(uint64_t(notes) * kNoteEventBytes))
            return fail(reason, where + "the note track runs past the end of the file");
        ProgramTrack& pt = info.programs[ch];
        const size_t count_field = c.pos();
        if (!c.track(kProgramEventBytes, &pt.count)) {
            // Cleared so that a failed walk leaves no count without its position.
            pt = ProgramTrack{};
            return fail(reason, where + "the program track runs past the end of the file");
        }
        // The events start right after the count field: a count at offset 200 gives position 204.
        pt.position = count_field + 4;
        if (!c.track(kBendEventBytes)) return fail(reason, where + "the pitch-bend track runs past the end of the file");
        for (int j = 0; j < kControllerTrackCount; ++j) {
            if (!c.track(kControllerEventBytes))
                return fail(reason, where + "the controller " + std::to_string(j + 1) +
                                        " track runs past the end of the file");
        }
    }

    info.globals_size_field = c.pos();
    uint32_t globals_size;
    if (!c.read_u32(globals_size)) return fail(reason, "the file ends before the global parameters");
    info.globals_size = globals_size;
    // Past the limit only globals_size and its field offset are kept; globals, the patch map and
    // speech stay 0.
    if (globals_size > kConvertMaxGlobalsSize) return true;
    info.globals = c.pos();
    if (!c.skip(globals_size)) return fail(reason, "the global parameter block runs past the end of the file");

    uint32_t map_size;
    if (!c.read_u32(map_size)) return fail(reason, "the file ends before the patch map");
    if (map_size > kConvertMaxPatchMapSize) return true;
    info.patch_map = c.pos();
    if (!c.skip(map_size)) return fail(reason, "the patch map runs past the end of the file");
    info.patch_map_size = map_size;

    // Nothing after the patch map means no speech block, which is not an error.
    if (c.left() == 0) return true;
    uint32_t speech;
    if (!c.read_u32(speech)) return fail(reason, "the file ends inside the speech size field");
    const int32_t speech_size = static_cast<int32_t>(speech);
    // A negative or oversized speech size counts as no speech block, not as a fault.
    if (speech_size < 0 || speech_size > kConvertMaxSpeechSize) return true;
    info.speech_block = c.pos();
    if (!c.skip(uint32_t(speech_size))) return fail(reason, "the speech block runs past the end of the file");
    info.speech_size = speech_size;
    return true;
}

}  // namespace zpm
