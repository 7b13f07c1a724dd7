// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/song_build.h"

#include <set>
#include <sstream>

#include "format/limits.h"
#include "format/speech_block.h"
#include "tools/zpmtool/lyrics.h"

namespace zpm::authoring {

namespace {

// Song channel 15 is MIDI channel 16, the channel the lyrics warning below names, since
// midi_to_song maps MIDI channels 1..16 to 0..15.
constexpr int kSpeechChannel = 15;
constexpr size_t kSelectableTexts = 63;   // controller 4 selects texts 0..62

}  // namespace

// Checks the texts before anything else: more than kSongTextSlots texts, or texts whose speech
// block cannot be encoded, raise LyricsError before the MIDI file is read. Then the MIDI is read
// and converted, the song's fields are filled, warnings are added, and the song is encoded last so
// the image carries all of them.
BuildOutput song_build(const BuildInput& input) {
    // The texts are the lyrics file's: what the song cannot hold of them is
    // that file's fault, and nothing of it is left out quietly.
    if (input.texts.size() > size_t(kSongTextSlots))
        throw LyricsError(std::to_string(input.texts.size()) + " speech texts; a song holds at most " +
                          std::to_string(kSongTextSlots) + ", so texts " + std::to_string(kSongTextSlots + 1) + ".." +
                          std::to_string(input.texts.size()) + " would be left out");
    std::vector<uint8_t> block;
    std::string why;
    if (!speech_block_encode(input.texts, block, why)) throw LyricsError(why);

    BuildOutput out;
    // Throws MidiError for a file it cannot read, so no song comes out of it.
    const MidiFile midi = midi_read(input.midi);
    // The bank supplies the drum channel and, through its patches' modulation entries, the
    // controller that MIDI pan is moved to (0 drops pan).
    out.song = midi_to_song(midi, ConversionOptions{input.bank.drums, pan_controller_of(input.bank)}, out.report);
    // Globals given in the input replace the bank's whole set.
    const auto& g = input.globals ? *input.globals : input.bank.globals;
    out.song.globals.assign(g.begin(), g.end());
    out.song.patch_map = bank_patch_map(input.bank);
    out.song.texts = input.texts;

    // Programs that some bank patch claims; any other program used is warned about once, in
    // ascending order, since both collections are sets.
    std::set<int> named;
    for (const BankPatch& p : input.bank.patches) named.insert(p.programs.begin(), p.programs.end());
    std::set<int> unnamed;
    for (const ChannelEvents& ch : out.song.channels)
        for (const TrackEvent& e : ch.programs)
            if (!named.count(e.value1 & 0x7F)) unnamed.insert(e.value1 & 0x7F);
    for (int p : unnamed)
        out.report.warnings.push_back("program " + std::to_string(p) + " has no patch in the bank and plays program 0's");
    if (!input.texts.empty() && out.song.channels[kSpeechChannel].notes.empty())
        out.report.warnings.push_back("the lyrics are sung by MIDI channel 16, which has no notes");
    if (input.texts.size() > kSelectableTexts)
        out.report.warnings.push_back("only the first " + std::to_string(kSelectableTexts) +
                                      " speech texts can be selected by controller 4");
    out.image = song_encode(out.song);
    return out;
}

// Channels counts those with at least one note event; notes counts struck notes through
// notes_struck, not releases. A report line appears only for a count that is non-zero.
std::string build_summary(const BuildOutput& out) {
    std::ostringstream s;
    int channels = 0;
    size_t notes = 0;
    for (const ChannelEvents& ch : out.song.channels) {
        channels += !ch.notes.empty();
        notes += ch.notes_struck();
    }
    char seconds[32];
    // Playing time up to max_time, rounded to one decimal.
    std::snprintf(seconds, sizeof seconds, "%.1f", song_seconds_at(out.song, out.song.max_time));
    s << out.image.size() << " bytes: " << channels << " channels, " << notes << " notes, " << out.song.tempo.size()
      << " tempo events, " << seconds << " s, " << out.song.texts.size() << " speech texts\n";
    const ConversionReport& r = out.report;
    if (!r.dropped_controllers.empty()) {
        s << "dropped controllers (only 1..7 are kept):";
        for (const auto& [number, count] : r.dropped_controllers) s << " " << number << " x" << count;
        s << "\n";
    }
    if (r.dropped_aftertouch) s << "dropped " << r.dropped_aftertouch << " aftertouch events\n";
    if (r.sustained_notes) s << "held " << r.sustained_notes << " notes on to the release of the sustain pedal\n";
    if (r.superseded) s << "dropped " << r.superseded << " events on tick 0 that a later one of the same track replaces\n";
    if (r.orphaned) s << "dropped " << r.orphaned << " events of channels without notes\n";
    if (r.remapped_programs) s << "replaced " << r.remapped_programs << " program changes of the drum channel\n";
    return s.str();
}

}  // namespace zpm::authoring
