#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
"""Writes the MIDI sources of the example songs (Standard MIDI Files, format 1).

Run from this folder: python3 compose.py. Then build each song with zpmtool
(build-songs.sh does it). All music here was written for this
project and shares its licence.
"""
import struct

PPQ = 480


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


class Midi:
    """Events by beat; one track per MIDI channel plus a tempo track."""

    def __init__(self, bpm, name):
        self.tracks = {}
        self.meta = [(0, 0, b"\xFF\x03" + vlq(len(name)) + name.encode()),
                     (0, 0, b"\xFF\x58\x04\x04\x02\x18\x08"),
                     (0, 0, b"\xFF\x51\x03" + (60000000 // bpm).to_bytes(3, "big"))]
        self.end = 0

    def _add(self, ch, beat, order, data):
        tick = round(beat * PPQ)
        self.tracks.setdefault(ch, []).append((tick, order, data))
        self.end = max(self.end, tick)

    def tempo(self, beat, bpm):
        self.meta.append((round(beat * PPQ), 0, b"\xFF\x51\x03" + (60000000 // bpm).to_bytes(3, "big")))

    def program(self, ch, beat, prog):
        self._add(ch, beat, 1, bytes([0xC0 | (ch - 1), prog]))

    def cc(self, ch, beat, num, val):
        self._add(ch, beat, 1, bytes([0xB0 | (ch - 1), num, val]))

    def note(self, ch, beat, length, pitch, vel=90):
        self._add(ch, beat, 2, bytes([0x90 | (ch - 1), pitch, vel]))
        # Releases as note-ons with velocity 0 (running status) on some
        # channels and as note-offs on others, as files in the wild do.
        off = bytes([0x90 | (ch - 1), pitch, 0]) if ch % 2 else bytes([0x80 | (ch - 1), pitch, 64])
        self._add(ch, beat + length, 0, off)

    def chord(self, ch, beat, length, pitches, vel=80):
        for p in pitches:
            self.note(ch, beat, length, p, vel)

    def write(self, path, tail_beats=4):
        end = self.end + round(tail_beats * PPQ)
        chunks = [self._track(self.meta, end)]
        for ch in sorted(self.tracks):
            chunks.append(self._track(self.tracks[ch], end))
        head = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), PPQ)
        with open(path, "wb") as f:
            f.write(head + b"".join(chunks))

    @staticmethod
    def _track(events, end):
        body = b""
        now = 0
        last_status = None
        for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
            status = data[0]
            if status < 0xF0 and status == last_status:
                data = data[1:]          # running status
            else:
                last_status = status if status < 0xF0 else last_status
            body += vlq(tick - now) + data
            now = tick
        body += vlq(end - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + body


# Note names: C4 = 60.
NOTES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def n(name):
    """'A3', 'F#4', 'Bb2' -> MIDI note number."""
    base = NOTES[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        base += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        base -= 1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + base


def triad(root, minor=False, inversion=0, seventh=False):
    r = n(root)
    tones = [r, r + (3 if minor else 4), r + 7] + ([r + 10] if seventh else [])
    for _ in range(inversion):
        tones = tones[1:] + [tones[0] + 12]
    return tones


def melody(m, ch, start, notes, vel=96, legato=0.9):
    """notes: list of (name or None for a rest, beats)."""
    beat = start
    for name, length in notes:
        if name:
            m.note(ch, beat, length * legato, n(name), vel)
        beat += length
    return beat


# General MIDI drum notes
KICK, SNARE, SNARE2, HAT, PEDAL, OPEN_HAT, CRASH, RIDE, TOM_LO, TOM_HI = 36, 38, 40, 42, 44, 46, 49, 51, 45, 48


def drum_bar(m, bar_beat, style="rock", vel=100, fill=False):
    d = 10
    if style == "rock":
        for k in (0, 2.5) if not fill else (0,):
            m.note(d, bar_beat + k, 0.25, KICK, vel)
        m.note(d, bar_beat + 2, 0.25, KICK, vel - 10)
        for k in (1, 3):
            m.note(d, bar_beat + k, 0.25, SNARE, vel - 5)
        for k in range(8):
            if fill and k >= 6:
                continue
            m.note(d, bar_beat + k * 0.5, 0.2, OPEN_HAT if k == 7 else HAT, vel - 30 if k % 2 else vel - 15)
        if fill:
            m.note(d, bar_beat + 3, 0.25, SNARE, vel - 20)
            m.note(d, bar_beat + 3.5, 0.25, SNARE, vel - 10)
            m.note(d, bar_beat + 3.75, 0.25, SNARE, vel)
    elif style == "soft":
        m.note(d, bar_beat, 0.25, KICK, vel)
        m.note(d, bar_beat + 2, 0.25, KICK, vel - 15)
        m.note(d, bar_beat + 1, 0.25, SNARE2, vel - 35)
        m.note(d, bar_beat + 3, 0.25, SNARE2, vel - 30)
        for k in range(4):
            m.note(d, bar_beat + k + 0.5, 0.2, HAT, vel - 45)
    elif style == "drive":
        for k in range(4):
            m.note(d, bar_beat + k, 0.25, KICK, vel)
        for k in (1, 3):
            m.note(d, bar_beat + k, 0.25, SNARE, vel)
        for k in range(16):
            m.note(d, bar_beat + k * 0.25, 0.12, HAT, vel - 20 if k % 2 == 0 else vel - 45)
        m.note(d, bar_beat + 3.5, 0.25, OPEN_HAT, vel - 25)


# ---------------------------------------------------------------------------
# demo.mid: "Glass Harbour" - voices and effects: bass, pads, lead with echo,
# chorus and reverb. A minor, 112 bpm, 22 bars.
def demo():
    m = Midi(112, "Glass Harbour")
    LEAD, PAD, BASS, ARP, STRINGS, DRUMS, BELLS = 1, 2, 3, 4, 5, 10, 6
    for ch, prog, vol, pan in ((LEAD, 81, 100, 70), (PAD, 89, 96, 64), (BASS, 38, 112, 64), (ARP, 25, 84, 40),
                               (STRINGS, 48, 88, 88), (BELLS, 11, 76, 96), (DRUMS, 0, 110, 64)):
        m.program(ch, 0, prog)
        m.cc(ch, 0, 7, vol)
        m.cc(ch, 0, 10, pan)           # panning: not carried by the format, counted as dropped
    prog = [("A2", True), ("F2", False), ("C3", False), ("G2", False),
            ("A2", True), ("F2", False), ("G2", False), ("E2", False)]
    bar = lambda b: 4 * b

    def chords(first_bar, bars, with_arp=True, with_pad=True, with_strings=False, with_bass=True, bass_style="eighths"):
        for i in range(bars):
            root, minor = prog[(first_bar + i) % 8]
            b = bar(first_bar + i)
            tones = triad(root, minor)
            if with_pad:
                m.chord(PAD, b, 4, [t + 12 for t in tones] + [tones[0] + 24], 70)
            if with_strings:
                m.chord(STRINGS, b, 4, [t + 24 for t in triad(root, minor, inversion=1)], 72)
            if with_arp:
                pattern = [0, 1, 2, 3, 2, 1, 2, 3]
                up = [t + 24 for t in tones] + [tones[0] + 36]
                for k, idx in enumerate(pattern):
                    m.note(ARP, b + k * 0.5, 0.45, up[idx], 78 if k % 2 == 0 else 64)
            if with_bass:
                r = n(root)
                if bass_style == "eighths":
                    for k in range(8):
                        m.note(BASS, b + k * 0.5, 0.4, r + (12 if k in (3, 7) else 0), 100 if k % 2 == 0 else 80)
                else:
                    m.note(BASS, b, 1.8, r, 100)
                    m.note(BASS, b + 2, 1.8, r + 7, 90)

    # Intro: pad and arpeggio alone, then the bass enters.
    chords(0, 2, with_bass=False)
    chords(2, 2, bass_style="long")
    # Verse: drums and the lead melody.
    chords(4, 8)
    for i in range(8):
        drum_bar(m, bar(4 + i), "rock", 104, fill=(i == 7))
    m.cc(LEAD, bar(4), 1, 0)
    verse = [("E4", 1.5), ("C4", 0.5), ("A3", 1), ("C4", 1),
             ("A4", 2), ("G4", 1), ("F4", 1),
             ("E4", 1.5), ("G4", 0.5), ("C5", 1), ("B4", 1),
             ("G4", 3), (None, 1),
             ("E4", 1.5), ("C4", 0.5), ("A3", 1), ("C4", 1),
             ("A4", 2), ("C5", 1), ("A4", 1),
             ("B4", 1.5), ("A4", 0.5), ("G4", 1), ("D4", 1),
             ("E4", 3), ("G#4", 1)]
    melody(m, LEAD, bar(4), verse, 100)
    # Chorus: strings join, the lead climbs, the mod wheel adds vibrato.
    chords(12, 8, with_strings=True)
    for i in range(8):
        drum_bar(m, bar(12 + i), "drive" if i < 7 else "rock", 108, fill=(i == 7))
        if i in (0, 4):
            m.note(DRUMS, bar(12 + i), 0.5, CRASH, 110)
    m.cc(LEAD, bar(12), 1, 40)
    chorus = [("A4", 1), ("C5", 1), ("E5", 2),
              ("D5", 1), ("C5", 1), ("A4", 2),
              ("G4", 1), ("C5", 1), ("E5", 1.5), ("D5", 0.5),
              ("D5", 4),
              ("A4", 1), ("C5", 1), ("E5", 2),
              ("F5", 1), ("E5", 1), ("C5", 2),
              ("D5", 1.5), ("C5", 0.5), ("B4", 1), ("G4", 1),
              ("A4", 4)]
    melody(m, LEAD, bar(12), chorus, 108)
    for i, note in enumerate(["E5", "C5", "G5", "D5", "E5", "A5", "B5", "G#5"]):
        m.note(BELLS, bar(12 + i) + 3.5, 0.5, n(note), 70)
    # Outro: the pad holds A minor, the lead's last note echoes away.
    m.chord(PAD, bar(20), 8, [n("A3"), n("C4"), n("E4"), n("A4")], 74)
    m.chord(STRINGS, bar(20), 7, [n("E4"), n("A4"), n("C5")], 60)
    m.note(BASS, bar(20), 6, n("A1"), 100)
    m.note(DRUMS, bar(20), 0.5, CRASH, 100)
    m.note(DRUMS, bar(20), 0.5, KICK, 110)
    m.cc(LEAD, bar(20), 1, 90)
    m.note(LEAD, bar(20), 3, n("A4"), 100)
    m.note(LEAD, bar(20) + 3, 0.5, n("E5"), 90)
    m.note(LEAD, bar(20) + 4, 2, n("A5"), 80)
    m.write("demo.mid", tail_beats=6)


# ---------------------------------------------------------------------------
# dense.mid: "Sixteen Lanterns" - all 16 channels and many voices at once.
# D major, 126 bpm, 32 bars; channel 16 is a choir singing "ah" and "oh".
def dense():
    m = Midi(126, "Sixteen Lanterns")
    setup = {1: (0, 90), 2: (11, 76), 3: (16, 70), 4: (24, 84), 5: (33, 110), 6: (40, 80), 7: (48, 76),
             8: (61, 90), 9: (65, 86), 10: (0, 108), 11: (73, 92), 12: (81, 96), 13: (89, 80),
             14: (98, 72), 15: (105, 80), 16: (53, 80)}
    for ch, (prog, vol) in setup.items():
        m.program(ch, 0, prog)
        m.cc(ch, 0, 7, vol)
        m.cc(ch, 0, 10, 16 + (ch * 7) % 96)
    prog = [("D3", False), ("B2", True), ("G2", False), ("A2", False),
            ("D3", False), ("B2", True), ("E3", True), ("A2", False)]
    bar = lambda b: 4 * b

    for b in range(32):
        root, minor = prog[b % 8]
        r = n(root)
        tones = triad(root, minor)
        t = bar(b)
        section = b // 8
        # Piano comping on every section.
        for k in (0, 1.5, 2.5):
            m.chord(1, t + k, 0.9, [x + 12 for x in triad(root, minor, inversion=1)] + [r + 24], 78)
        # Bass: root-fifth-octave eighths.
        for k, off in enumerate([0, 0, 7, 12, 0, 0, 7, 10 if minor else 11]):
            m.note(5, t + k * 0.5, 0.42, r - 12 + off, 100 if k % 2 == 0 else 82)
        # Warm pad and ensemble hold the chord.
        m.chord(13, t, 4, [x + 12 for x in tones] + [r + 19], 64)
        # Vibes: sixteenth arpeggio.
        up = [x + 24 for x in tones] + [r + 36]
        for k in range(16):
            m.note(2, t + k * 0.25, 0.22, up[[0, 1, 2, 3, 2, 1, 2, 1][k % 8]], 70 if k % 4 == 0 else 56)
        # Guitar: offbeat strums.
        for k in (0.5, 1.5, 2.5, 3.5):
            m.chord(4, t + k, 0.3, [x + 12 for x in triad(root, minor, inversion=2)], 74)
        drum_bar(m, t, "soft" if section == 0 else ("rock" if section < 3 else "drive"), 100, fill=(b % 8 == 7))
        if b % 8 == 0:
            m.note(10, t, 0.5, CRASH, 108)
        if section >= 1:
            m.chord(7, t, 4, [x + 12 for x in triad(root, minor, inversion=2)] + [r + 24], 66)
            m.chord(6, t, 4, [x + 24 for x in triad(root, minor, inversion=1)][:2], 70)
            # Brass stabs.
            m.chord(8, t + 3.5, 0.4, [x + 12 for x in triad(root, minor, inversion=1)], 96)
            m.chord(8, t + 2, 0.4, [x + 12 for x in triad(root, minor, inversion=1)], 88)
            # Choir on channel 16: one syllable per bar.
            m.chord(16, t, 3.5, [r + 12, r + 16 - (1 if minor else 0)], 90)
        if section >= 2:
            m.chord(3, t, 4, [x + 12 for x in tones] + [r + 24], 60)
            for k, off in enumerate([12, 19, 24, 19]):
                m.note(15, t + k, 0.5, r + off, 84)
            if b % 2 == 1:
                m.note(14, t + 2, 1.5, r + 36, 70)
        if section == 3:
            m.chord(3, t, 4, [r + 31], 60)
    # Melodies: flute in section 1, reed answers; lead in sections 2-3.
    tune = [("F#5", 1), ("A5", 1), ("B5", 1.5), ("A5", 0.5), ("F#5", 2), ("D5", 2),
            ("G5", 1.5), ("F#5", 0.5), ("E5", 1), ("D5", 1), ("E5", 4),
            ("F#5", 1), ("A5", 1), ("D6", 1.5), ("C#6", 0.5), ("B5", 2), ("G5", 2),
            ("G5", 1), ("B5", 1), ("A5", 1), ("G5", 1), ("F#5", 4)]
    melody(m, 11, bar(8), tune, 96)
    answer = [(None, 3), ("A4", 1), ("D5", 2), ("C#5", 2), (None, 3), ("B4", 1), ("A4", 4)]
    melody(m, 9, bar(8), answer + answer, 88)
    m.cc(12, bar(16), 1, 30)
    melody(m, 12, bar(16), [(p.replace("5", "4").replace("6", "5"), l) if p else (p, l) for p, l in tune], 104)
    melody(m, 12, bar(24), tune, 110)
    melody(m, 9, bar(24), [(p.replace("5", "4").replace("6", "5"), l) if p else (p, l) for p, l in tune], 80)
    # Ending: everybody on D.
    end = bar(32)
    for ch, pitches in {1: [62, 66, 69, 74], 3: [62, 66, 69], 5: [38], 6: [74, 78], 7: [62, 69, 74],
                        8: [66, 69, 74], 11: [81], 12: [74], 13: [62, 66, 69, 76], 16: [62, 66]}.items():
        m.chord(ch, end, 4, pitches, 90)
    m.note(10, end, 0.5, CRASH, 110)
    m.note(10, end, 0.5, KICK, 110)
    m.write("dense.mid", tail_beats=4)


# ---------------------------------------------------------------------------
# paper-boats.mid: "Paper Boats" - a song sung on channel 16. Each lyric line
# is its own speech text; controller 4 selects it just before the line, and
# every note releases one syllable. C major, 92 bpm, 23 bars.
def paper_boats():
    m = Midi(92, "Paper Boats")
    VOICE, PIANO, BASS, PAD, DRUMS = 16, 1, 2, 3, 10
    for ch, prog, vol in ((VOICE, 53, 120), (PIANO, 0, 84), (BASS, 32, 100), (PAD, 89, 70), (DRUMS, 0, 90)):
        m.program(ch, 0, prog)
        m.cc(ch, 0, 7, vol)
    bar = lambda b: 4 * b
    verse = [("C3", False), ("G2", False), ("A2", True), ("F2", False),
             ("C3", False), ("G2", False), ("F2", False), ("C3", False)]
    form = [("C3", False), ("G2", False)] + verse + [("A2", True), ("F2", False)] + verse + \
           [("F2", False), ("C3", False), ("C3", False)]
    for b, (root, minor) in enumerate(form):
        t = bar(b)
        tones = triad(root, minor)
        if b == 8 or b == 18:    # the verses' seventh bar: F then G
            tones_a, tones_b = triad("F2"), triad("G2")
            for half, tt in ((0, tones_a), (2, tones_b)):
                for k, idx in enumerate([0, 1, 2, 1]):
                    m.note(PIANO, t + half + k * 0.5, 0.45, tt[idx] + 24, 66)
                m.note(BASS, t + half, 1.8, tt[0], 90)
            m.chord(PAD, t, 4, [x + 12 for x in tones_a], 56)
            continue
        last = b == len(form) - 1
        for k, idx in enumerate([0, 1, 2, 1, 0, 1, 2, 1] if not last else [0]):
            m.note(PIANO, t + k * 0.5, 0.45 if not last else 4, tones[idx] + 24, 70 if k % 4 == 0 else 58)
        if last:
            m.chord(PIANO, t, 4, [x + 24 for x in tones] + [tones[0] + 36], 70)
        m.note(BASS, t, 1.8 if not last else 4, tones[0], 92)
        if not last:
            m.note(BASS, t + 2, 1.8, tones[0] + 7, 84)
        m.chord(PAD, t, 4, [x + 12 for x in tones], 56)
        if 2 <= b < 20:
            drum_bar(m, t, "soft", 96)
    # The sung line: rhythm q q q q | q q h; notes shorter than written so
    # that closing consonants fit before the next syllable.
    lines = [["E3", "E3", "D3", "C3", "D3", "E3", "D3"],
             ["C3", "C3", "D3", "E3", "F3", "E3", "C3"],
             ["E3", "E3", "G3", "G3", "F3", "E3", "D3"],
             ["C3", "D3", "E3", "D3", "C3", "B2", "C3"]]
    lengths = [1, 1, 1, 1, 1, 1, 2]
    text = 0
    for verse_start in (2, 12):
        for i, line in enumerate(lines):
            start = bar(verse_start + 2 * i)
            m.cc(VOICE, start - 0.25, 4, text + 1)  # select this line's text
            text += 1
            beat = start
            for pitch, length in zip(line, lengths):
                m.note(VOICE, beat, length * 0.7, n(pitch), 100)
                beat += length
    m.write("paper-boats.mid", tail_beats=4)


if __name__ == "__main__":
    demo()
    dense()
    paper_boats()
