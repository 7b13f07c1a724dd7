#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Realtime factors of whole example songs as `zpmplay render` renders them:
# on one thread (audio seconds per CPU second of the process, which stays
# fair on a machine shared with other work) and on every core (audio seconds
# per wall-clock second, which only an idle machine measures well). Each is
# the best of three runs.
#
#   sh bench/speed-table.sh [BUILD_DIR] [SONG.zpm...]   (default: the example songs)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
zpmplay=$build/tools/zpmplay
[ -x "$zpmplay" ] || { echo "speed-table: $zpmplay is missing (make build)" >&2; exit 1; }
if [ $# -eq 0 ]; then
    set -- "$here/examples/demo.zpm" "$here/examples/dense.zpm" "$here/examples/paper-boats.zpm"
fi
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best FIELD THREADS SONG: the smallest of three runs' user+system (cpu) or
# elapsed (wall) seconds.
best() {
    for run in 1 2 3; do
        /usr/bin/time -f '%U %S %e' -o "$work/time" "$zpmplay" render "$3" -o "$work/out.wav" --threads "$2" -q
        awk -v f="$1" '{ print (f == "cpu") ? $1 + $2 : $3 }' "$work/time"
    done | sort -g | head -n 1
}

printf '| song | audio | 1 thread | %s threads |\n|---|---|---|---|\n' "$cores"
for song in "$@"; do
    "$zpmplay" render "$song" -o "$work/out.wav" -q
    seconds=$(soxi -D "$work/out.wav")
    one=$(best cpu 1 "$song")
    all=$(best wall "$cores" "$song")
    awk -v s="$seconds" -v one="$one" -v all="$all" -v name="$(basename "$song")" 'BEGIN {
        printf "| `%s` | %.1f s | %.0fx | %.0fx |\n", name, s, s / one, s / all
    }'
done
