#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
"""Builds DigifaceWide.ttf, the player's display font, from DSEG14 Classic Bold.

Run once by hand (python3-fonttools, fonts-dseg); the result is committed and
built into the player. The DSEG licence reserves its own name, so the copy is
renamed; the copyright and licence records stay, and the OFL text is kept in
DigifaceWide-OFL.txt next to the font.
"""
import os
import sys

from fontTools.ttLib import TTFont

# The bold cut keeps its segments legible at the small size the player uses;
# the copy presents it as the family's regular face.
SOURCE = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Bold.ttf"
FAMILY = "DigifaceWide"
UNITS_PER_EM = 1600   # DSEG: 1000
HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    font = TTFont(SOURCE)
    names = font["name"]
    new_names = {
        1: FAMILY,                 # family
        16: FAMILY,                # typographic family
        4: FAMILY,                 # full name
        6: FAMILY + "-Regular",    # PostScript name
        3: FAMILY + "-Regular;0.46",  # unique id
        2: "Regular",              # subfamily
        17: "Regular",             # typographic subfamily
        19: "12:34",               # sample text
    }
    for record in names.names:
        if record.nameID in new_names:
            record.string = new_names[record.nameID]
    for platform, encoding, language in ((1, 0, 0), (3, 1, 0x409)):
        if names.getName(16, platform, encoding, language) is None:
            names.setName(FAMILY, 16, platform, encoding, language)
    # DSEG's segment cells fill the whole em, so at the player's 10 points
    # (13 pixels) a digit would be 13 pixels tall, taller than the 10-pixel
    # time fields. A larger em draws every glyph smaller by the same factor:
    # digits about 8 pixels tall, advances and vertical metrics in proportion.
    font["head"].unitsPerEm = UNITS_PER_EM
    font["head"].macStyle &= ~1                     # not bold
    font["OS/2"].usWeightClass = 400
    font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~(1 << 5)) | (1 << 6)   # REGULAR
    out = os.path.join(HERE, "DigifaceWide.ttf")
    font.save(out)
    print(out, os.path.getsize(out), "bytes")


if __name__ == "__main__":
    sys.exit(main())
