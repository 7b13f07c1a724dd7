#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Renders a 16-channel General MIDI file twice and prints the speed ratio:
# by default the three-minute song bench/gm-song.py writes, with all 16
# channels and drums on channel 10,
# once as a ZPM song built with the default bank (zpmplay render, one thread),
# once with FluidSynth and the TimGM6mb SoundFont (fluidsynth -F, as a user
# would run it). Speeds are audio seconds per CPU second of each process
# (user + system), which stays fair on a machine shared with other work.
#
#   sh bench/fluidsynth-compare.sh [BUILD_DIR] [MIDI_FILE]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
midi=${2:-}
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
for need in "$build/tools/zpmtool" "$build/tools/zpmplay" "$soundfont"; do
    [ -e "$need" ] || { echo "fluidsynth-compare: $need is missing (make build; timgm6mb-soundfont)" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "fluidsynth-compare: fluidsynth is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$midi" ]; then
    midi=$work/gm-song.mid
    python3 "$here/bench/gm-song.py" "$midi"
fi
"$build/tools/zpmtool" build "$midi" --bank "$here/examples/banks/default.json" -o "$work/song.zpm" -q

# cpu_seconds COMMAND...: runs it, prints its user + system seconds.
cpu_seconds() {
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}
# wav_seconds FILE: the length of a WAV file in seconds.
wav_seconds() {
    soxi -D "$1"
}

zpm_cpu=$(cpu_seconds "$build/tools/zpmplay" render "$work/song.zpm" -o "$work/zpm.wav" --threads 1)
fs_cpu=$(cpu_seconds fluidsynth -ni -q -F "$work/fs.wav" -r 44100 "$soundfont" "$midi")
zpm_audio=$(wav_seconds "$work/zpm.wav")
fs_audio=$(wav_seconds "$work/fs.wav")
awk -v za="$zpm_audio" -v zc="$zpm_cpu" -v fa="$fs_audio" -v fc="$fs_cpu" -v midi="$midi" 'BEGIN {
    zx = za / zc; fx = fa / fc
    printf "%s\n", midi
    printf "  zpmplay render (default bank, 1 thread): %6.1f s audio in %6.2f s CPU = %6.1fx realtime\n", za, zc, zx
    printf "  fluidsynth -F (TimGM6mb):                %6.1f s audio in %6.2f s CPU = %6.1fx realtime\n", fa, fc, fx
    printf "  ratio ZPM / FluidSynth: %.2f\n", zx / fx
}'
