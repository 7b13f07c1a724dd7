#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
"""Writes a General MIDI file for the speed comparison: about three minutes,
all 16 channels (drums on channel 10), written by rule so that it is the same
on every run.

    python3 bench/gm-song.py OUT.mid

The music is a 16-bar chord cycle at 120 bpm played in four sections of
rising density: pads, bass and drums throughout, arpeggios, melodies and
counter-melodies joining and leaving. It uses the MIDI writer of
examples/compose.py.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
from compose import Midi, triad, n, drum_bar  # noqa: E402

BPM = 120
BARS = 88                      # 88 bars of 4/4 at 120 bpm: 176 s
CYCLE = [("C3", False), ("A2", True), ("F2", False), ("G2", False),
         ("E2", True), ("A2", True), ("D3", True), ("G2", False),
         ("F2", False), ("G2", False), ("E2", True), ("A2", True),
         ("D3", True), ("F2", False), ("G2", False), ("C3", False)]

# channel: (General MIDI program, volume)
CHANNELS = {
    1: (0, 96),     # piano: chords
    2: (33, 110),   # fingered bass
    3: (48, 84),    # strings: pad
    4: (25, 80),    # steel guitar: arpeggio
    5: (80, 96),    # square lead: melody
    6: (61, 84),    # brass: stabs
    7: (16, 76),    # organ: held chords
    8: (73, 84),    # flute: counter-melody
    9: (52, 76),    # choir: pad
    10: (0, 110),   # drums
    11: (11, 76),   # vibraphone: off-beats
    12: (65, 84),   # alto sax: answers
    13: (46, 76),   # harp: rising arpeggio
    14: (89, 72),   # warm pad
    15: (12, 76),   # marimba: eighths
    16: (42, 80),   # cello: root line
}


def scale_note(root, degree, minor):
    steps = [0, 2, 3, 5, 7, 8, 10] if minor else [0, 2, 4, 5, 7, 9, 11]
    octave, step = divmod(degree, 7)
    return n(root) + 12 * octave + steps[step]


def section(bar):
    """0 quiet intro, 1 groove, 2 full, 3 full with every counter-line."""
    return min(3, bar * 4 // BARS)


def song(path):
    m = Midi(BPM, "Speed Test")
    for ch, (prog, vol) in CHANNELS.items():
        m.program(ch, 0, prog)
        m.cc(ch, 0, 7, vol)
    for bar in range(BARS):
        b = 4 * bar
        root, minor = CYCLE[bar % len(CYCLE)]
        tones = triad(root, minor)
        s = section(bar)
        # Always: bass, pads, drums.
        for k in range(8):
            m.note(2, b + 0.5 * k, 0.4, n(root) + (12 if k % 4 == 3 else 0), 100 if k % 2 == 0 else 80)
        m.chord(3, b, 4, [t + 12 for t in triad(root, minor, inversion=1)], 70)
        m.chord(14, b, 4, [t + 24 for t in tones], 60)
        drum_bar(m, b, "soft" if s == 0 else ("rock" if s < 3 else "drive"), 100, fill=(bar % 8 == 7))
        m.note(16, b, 1.9, n(root) - 12 + 12, 80)
        m.note(16, b + 2, 1.9, n(root) + 7, 76)
        if s >= 1:
            m.chord(1, b, 1.5, [t + 12 for t in tones], 80)
            m.chord(1, b + 2, 1.5, [t + 12 for t in triad(root, minor, inversion=2)], 76)
            for k in range(8):
                m.note(4, b + 0.5 * k, 0.45, [t + 24 for t in tones][k % 3] + (12 if k >= 4 else 0), 72)
            for k in range(8):
                m.note(15, b + 0.5 * k, 0.3, scale_note(root, 14 + (k * 3) % 7, minor), 70)
            m.chord(7, b, 4, [t + 12 for t in triad(root, minor, inversion=2)], 64)
        if s >= 2:
            # Melody: a contour over the chord's scale, one phrase per bar.
            contour = [0, 2, 4, 2, 5, 4, 2, 1] if bar % 2 == 0 else [4, 5, 7, 5, 4, 2, 4, 0]
            for k, d in enumerate(contour):
                m.note(5, b + 0.5 * k, 0.45, scale_note(root, 14 + d, minor), 96)
            m.chord(9, b, 4, [t + 12 for t in tones], 64)
            for k in (1, 3):
                m.chord(11, b + k + 0.5, 0.4, [t + 24 for t in tones], 64)
            m.chord(6, b + 3.5, 0.4, [t + 12 for t in tones], 90)
        if s >= 3:
            for k, d in enumerate([7, 6, 4, 6]):
                m.note(8, b + k, 0.9, scale_note(root, 14 + d, minor), 84)
            m.note(12, b + 2, 1.0, scale_note(root, 7 + (bar % 5), minor), 88)
            m.note(12, b + 3, 0.9, scale_note(root, 8 + (bar % 4), minor), 84)
            for k in range(12):
                m.note(13, b + k / 3, 0.3, scale_note(root, 7 + k, minor), 60)
    m.write(path, tail_beats=4)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: gm-song.py OUT.mid")
    song(sys.argv[1])
