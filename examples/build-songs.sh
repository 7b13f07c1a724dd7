#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Rebuilds the example songs from their sources with zpmtool.
# Usage: examples/build-songs.sh [BUILD_DIR]   (default: build)
# compose.py writes the MIDI files (python3 compose.py, run in examples/).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
tool="$build/tools/zpmtool"
bank="$here/banks/default.json"
for song in demo dense paper-boats; do
    lyrics=""
    [ -f "$here/$song.txt" ] && lyrics="--lyrics $here/$song.txt"
    "$tool" build "$here/$song.mid" --bank "$bank" $lyrics -o "$here/$song.zpm" -v
done
