#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Live playback's cost against the cheapest way to hear the same song: the
# song rendered offline to a WAV file (`zpmplay render`, one thread) and that
# file played with `aplay` on the same device. Each song is played with
# `zpmplay play` on the device, and each program's CPU time (user + system,
# every thread: for zpmplay the sound output, the player, the display
# polling, and the load with its length scan) is divided by the audio
# seconds played:
#
#   song   audio   render  aplay  live   live / (render + aplay)
#
# The target is a ratio of at most 1.25 with no dropout. On a desktop the
# device is "default", the sound server's path (PulseAudio or PipeWire), so
# the wake-ups of its ALSA plugin and of the server's requests count as they
# do for a user; a machine without a sound card or server can measure on
# ALSA's null device (DEVICE=null), which takes audio as fast as it is
# written: the work per second of audio is the same, the wake-ups are not.
#
#   [DEVICE=default] sh bench/live-cpu.sh [BUILD_DIR] [SONG.zpm...]
#   (default: the example songs)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
device=${DEVICE:-default}
zpmplay=$build/tools/zpmplay
[ -x "$zpmplay" ] || { echo "live-cpu: $zpmplay is missing (make build)" >&2; exit 1; }
command -v aplay >/dev/null || { echo "live-cpu: aplay is missing (alsa-utils)" >&2; exit 1; }
if [ $# -eq 0 ]; then
    set -- "$here/examples/demo.zpm" "$here/examples/paper-boats.zpm" "$here/examples/dense.zpm"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of a command, from GNU time.
cpu() {  # out command...
    out=$1
    shift
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "live-cpu: failed: $*" >&2; exit 1; }
    awk '{ print $1 + $2 }' "$work/time" >"$out"
}

printf '%-18s %8s %8s %8s %8s %8s   (%% of a core, device %s)\n' song audio render aplay live ratio "$device"
for song in "$@"; do
    # The audio played, counted without the tail, which playback may cut
    # short: the shares come out a little high rather than low.
    cpu "$work/render" "$zpmplay" render "$song" -o "$work/song.wav" --tail 0 --threads 1 -q
    seconds=$(soxi -D "$work/song.wav")
    cpu "$work/aplay" aplay -q -D "$device" "$work/song.wav"
    cpu "$work/live" "$zpmplay" play -q --device "$device" "$song"
    awk -v s="$seconds" -v song="$(basename "$song")" -v r="$(cat "$work/render")" -v a="$(cat "$work/aplay")" \
        -v l="$(cat "$work/live")" 'BEGIN {
        printf "%-18s %7.1fs %7.2f%% %7.2f%% %7.2f%% %8.2f\n", song, s, 100 * r / s, 100 * a / s, 100 * l / s,
               ((r + a) > 0 ? l / (r + a) : 0)
    }'
done
