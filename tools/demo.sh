#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Plays the demo song through the sound card. Where no sound device opens
# (a server, a container, CI), it says so and renders the song to a WAV file
# instead.
set -u
build=${1:-build}
song=examples/demo.zpm
player="$build/tools/zpmplay"
out="$build/demo.wav"

if [ ! -f "$song" ]; then
    echo "demo: $song is missing; there is no demo song to play" >&2
    exit 1
fi
if [ ! -x "$player" ]; then
    echo "demo: $player is missing; build it first (make build)" >&2
    exit 1
fi

"$player" "$song"
status=$?
case $status in
0) exit 0 ;;
4)  # zpmplay's exit code for "no usable sound device"
    echo "demo: no sound device opened; rendering the demo to $out instead"
    "$player" render "$song" -o "$out" || exit $?
    echo "demo: rendered to $out"
    ;;
*) exit $status ;;
esac
