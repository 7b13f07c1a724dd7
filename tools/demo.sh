#!/bin/sh
# Renders the demo song to a WAV file (and plays it once a sound output exists).
set -eu
build=${1:-build}
out="$build/demo.wav"
"$build/tools/zpmplay" render examples/demo.zpm -o "$out"
echo "demo rendered to $out"
