/*
 * Walks a song image into a SongModule by storing pointers into the image for each track and
 * block, not copies, after checking every declared count or size against the bytes still unread. A
 * size beyond a fixed limit gives not_loaded; a short image, negative count or bad reference gives
 * load_fault with a reason. The patch map is then checked so every patch the synthesizer can
 * select lies inside it, and a module of an older layout is refused. load_result_name turns the
 * three results into text.
 */
#include "player/song_module.h"

#include <cstring>
#include <string>

#include "converter/module_version.h"
#include "format/bytes.h"
#include "synth/synth.h"

namespace zpm {

// A value outside the enumeration falls out of the switch and is named "load_fault".
const char* load_result_name(LoadResult r) {
    switch (r) {
    case LoadResult::loaded: return "loaded";
    case LoadResult::not_loaded: return "not_loaded";
    case LoadResult::load_fault: return "load_fault";
    }
    return "load_fault";
}

namespace {

// The reason is written only when the caller passed somewhere to put it; returning r lets each
// check fail in one statement.
LoadResult fail(std::string* reason, LoadResult r, std::string text) {
    if (reason) *reason = std::move(text);
    return r;
}

// Reads a count and skips count * event_size bytes of planes.
bool read_track(ByteReader& w, int32_t& count, const uint8_t*& start, int event_size) {
    // The count is rejected when negative before the multiply, and the 64-bit product cannot wrap.
    // start is taken before the skip, so it points at the first plane byte.
    if (!w.read_i32(count) || count < 0) return false;
    start = w.here();
    return w.skip(uint64_t(count) * uint64_t(event_size));
}

// Proves that the synthesizer reads only inside the patch map: the offset
// table, and for every program it can select the 90 + 3N bytes of its patch.
bool check_patch_map(const uint8_t* map, int32_t size, std::string& why) {
    if (size < 4) {
        why = "the patch map holds no offset table";
        return false;
    }
    // The first entry's offset, divided by 4, is taken as the table's entry count, as if the table
    // ends where the first patch begins. For example, a first offset of 40 gives 10 entries.
    const uint32_t table_entries = read_le32(map) / 4;
    // Programs beyond the stored entries play program 0, and only 0..127 exist.
    const uint32_t checked = table_entries == 0 ? 1 : (table_entries > 128 ? 128 : table_entries);
    // A first offset of 0 still checks one entry (program 0), and an offset of 1000 (250 entries)
    // is clamped to 128.
    if (uint64_t(checked) * 4 > uint64_t(size)) {
        why = "the patch map's offset table runs past the patch map";
        return false;
    }
    for (uint32_t p = 0; p < checked; ++p) {
        // The offset is widened to 64 bits so adding the header size cannot wrap.
        const uint64_t offset = read_le32(map + 4 * p);
        if (offset + kPatchHeaderSize > uint64_t(size)) {
            why = "patch " + std::to_string(p) + " lies outside the patch map";
            return false;
        }
        // The header's last byte gives the patch's count of 3-byte modulation entries.
        const uint64_t entries = map[offset + kPatchHeaderSize - 1];
        if (offset + kPatchHeaderSize + 3 * entries > uint64_t(size)) {
            why = "the modulation entries of patch " + std::to_string(p) + " run past the patch map";
            return false;
        }
    }
    return true;
}

}  // namespace

LoadResult player_open(SongModule& m, const uint8_t* image, size_t size, std::string* reason) {
    const LoadResult fault = LoadResult::load_fault;
    // Zeroing first leaves the pointers of unused channels, unread tracks and absent speech texts
    // null and their counts 0.
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    ByteReader w(image, size);

    int32_t v;
    if (!w.read_i32(m.time_division)) return fail(reason, fault, "the file ends inside its header");
    // The product is formed unsigned, so a large time division wraps rather than overflowing a
    // signed int; 480 gives 4800000.
    m.tick_divisor = static_cast<int32_t>(static_cast<uint32_t>(m.time_division) * 10000u);
    if (!w.read_i32(m.max_time) || !w.read_i32(m.global_count))
        return fail(reason, fault, "the file ends inside its header");
    if (m.global_count < 0) return fail(reason, fault, "negative tempo event count");
    m.global_events = w.here();
    if (!w.skip(uint64_t(m.global_count) * kTempoEventSize))
        return fail(reason, fault, "the tempo track runs past the end of the file");

    for (int c = 0; c < 16; ++c) {
        ChannelTracks& ch = m.channels[c];
        const std::string where = "channel " + std::to_string(c);
        if (!w.read_i32(ch.note_count)) return fail(reason, fault, where + ": the file ends before its note count");
        if (ch.note_count < 0) return fail(reason, fault, where + ": negative note count");
        // A channel without notes stores no other tracks. Its next field is the next channel's
        // note count, and player_rewind and player_tick skip such channels.
        if (ch.note_count == 0) continue;
        ch.notes = w.here();
        if (!w.skip(uint64_t(ch.note_count) * kNoteEventSize))
            return fail(reason, fault, where + ": the note track runs past the end of the file");
        if (!read_track(w, ch.program_count, ch.programs, kProgramEventSize))
            return fail(reason, fault, where + ": the program track runs past the end of the file");
        if (!read_track(w, ch.bend_count, ch.bends, kBendEventSize))
            return fail(reason, fault, where + ": the pitch-bend track runs past the end of the file");
        for (int j = 0; j < kControllerTracks; ++j) {
            if (!read_track(w, ch.controller_count[j], ch.controllers[j], kControllerEventSize))
                return fail(reason, fault,
                            where + ": the controller " + std::to_string(j + 1) +
                                " track runs past the end of the file");
        }
    }

    if (!w.read_i32(m.globals_size)) return fail(reason, fault, "the file ends before the global parameters");
    // Exceeding a size limit gives not_loaded rather than load_fault.
    if (m.globals_size > kMaxGlobalsSize || m.globals_size < 0)
        return fail(reason, LoadResult::not_loaded,
                    "global parameter block of " + std::to_string(m.globals_size) +
                        " bytes is outside 0..16384");
    m.globals = w.here();
    if (!w.skip(uint64_t(m.globals_size)))
        return fail(reason, fault, "the global parameter block runs past the end of the file");

    if (!w.read_i32(m.patch_map_size)) return fail(reason, fault, "the file ends before the patch map");
    if (m.patch_map_size > kMaxPatchMapSize || m.patch_map_size < 0)
        return fail(reason, LoadResult::not_loaded,
                    "patch map of " + std::to_string(m.patch_map_size) + " bytes is outside 0..1048576");
    m.patch_map = w.here();
    if (!w.skip(uint64_t(m.patch_map_size))) return fail(reason, fault, "the patch map runs past the end of the file");

    // The speech section is optional: the image may end right after the patch map.
    if (!w.at_end()) {
        if (!w.read_i32(v)) return fail(reason, fault, "the file ends inside the speech size field");
        // A size of 0, or of kMaxSpeechSize or more, leaves speech_size at 0 and no texts, and
        // nothing further is read.
        if (v != 0 && v < kMaxSpeechSize) {
            m.speech_size = v;
            m.speech_block = w.here();
            // A negative size counts as present; then only what is read must fit.
            if ((v > 0 && !w.fits(uint64_t(v))) || !w.read_i32(m.text_count))
                return fail(reason, fault, "the speech block runs past the end of the file");
            // A negative text count is treated as 0.
            const int32_t kept = m.text_count < 0 ? 0 : m.text_count;
            if (!w.fits(uint64_t(kept) * 4))
                return fail(reason, fault, "the speech text table runs past the end of the file");
            // Text offsets count from the speech block's start: a block at byte 1000 with offset
            // 16 puts the text at byte 1016.
            const size_t block = static_cast<size_t>(m.speech_block - image);
            // Only the first kSongTextSlots texts are kept, although the table was checked for
            // every entry.
            for (int32_t k = 0; k < kept && k < kSongTextSlots; ++k) {
                const int32_t offset = static_cast<int32_t>(read_le32(m.speech_block + 4 + 4 * size_t(k)));
                const int64_t start = int64_t(block) + offset;
                if (start < 0 || start >= int64_t(size))
                    return fail(reason, fault, "speech text " + std::to_string(k) + " lies outside the file");
                // A zero byte must follow before the image ends, so each stored text is a
                // terminated string inside the image.
                if (!std::memchr(image + start, 0, size - size_t(start)))
                    return fail(reason, fault, "speech text " + std::to_string(k) + " has no end before the end of the file");
                m.speech_texts[k] = reinterpret_cast<const char*>(image + start);
            }
        }
    }

    // What the synthesizer will read later must lie inside the file too.
    if (m.globals_size < kGlobalParamCount)
        return fail(reason, fault,
                    "global parameter block of " + std::to_string(m.globals_size) +
                        " bytes is shorter than the 22 the synthesizer reads");
    std::string why;
    if (!check_patch_map(m.patch_map, m.patch_map_size, why)) return fail(reason, fault, why);

    // A module written by an older synthesizer walks like a current one but
    // its patches have another layout: fault, so that it gets converted.
    if (detect_module_version(image, size) > 0)
        return fail(reason, fault, "the module was written by an older synthesizer version");
    // The module's pointers refer into image, so image must outlive m.
    return LoadResult::loaded;
}

}  // namespace zpm
