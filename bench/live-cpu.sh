#!/bin/sh
# Live playback's cost as a share of one core: plays each song with
# `zpmplay play` on ALSA's null device and divides the CPU time the whole
# process used (user + system, every thread: sound output, player, display
# polling, and the load with its length scan) by the audio seconds played.
#
# The null device takes audio as fast as it is written, so the song plays in
# a fraction of its length; the work per second of audio is what a sound
# card would ask for in real time, and that share of a core is printed.
#
#   sh bench/live-cpu.sh [BUILD_DIR] [SONG.zpm...]   (default: the example songs)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
zpmplay=$build/tools/zpmplay
[ -x "$zpmplay" ] || { echo "live-cpu: $zpmplay is missing (make build)" >&2; exit 1; }
if [ $# -eq 0 ]; then
    set -- "$here/examples/demo.zpm" "$here/examples/paper-boats.zpm" "$here/examples/dense.zpm"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for song in "$@"; do
    # The audio played, counted without the tail, which playback may cut
    # short: the share comes out a little high rather than low.
    "$zpmplay" render "$song" -o "$work/song.wav" --tail 0 -q
    seconds=$(soxi -D "$work/song.wav")
    /usr/bin/time -f '%U %S' -o "$work/time" "$zpmplay" play -q --device null "$song" >/dev/null 2>&1
    awk -v s="$seconds" -v song="$(basename "$song")" '{
        cpu = $1 + $2
        printf "%-18s %6.1f s audio, %5.2f s CPU: %5.2f %% of a core\n", song, s, cpu, 100 * cpu / s
    }' "$work/time"
done
