#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Builds the web player into BUILD/web: the engine compiled to WebAssembly
# (zpm-engine.js + zpm-engine.wasm), the page, its script and style, the
# skin pictures and the display font.
# Usage: tools/build-web.sh [BUILD]    (BUILD defaults to build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

# Debian's emscripten needs Debian's own python3 (the first one on the PATH
# may lack its modules) and Debian's Node.js modules (acorn), which another
# node installation would not find.
export EMSDK_PYTHON="${EMSDK_PYTHON:-/usr/bin/python3}"
if [ -z "${NODE_PATH:-}" ]; then
    acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn$' || true)
    NODE_PATH=${acorn:+$(dirname "$acorn")}
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
fi
# Emscripten builds its C and C++ libraries into its cache on first use; a
# user who cannot write the system's cache gets one in the build folder.
emcache=/usr/share/emscripten/cache
if [ -z "${EM_CACHE:-}" ] && [ -d "$emcache" ] && [ ! -w "$emcache" ]; then
    export EM_CACHE="$build/emscripten-cache"
fi
if ! command -v emcmake >/dev/null 2>&1; then
    echo "build-web: emcmake not found (install Debian's emscripten: make deps)" >&2
    exit 1
fi

engine="$build/web-engine"
site="$build/web"
emcmake cmake -S "$root/web" -B "$engine" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$engine" -j "${JOBS:-2}"

# The site is assembled in a fresh folder and moved into place, so a failed
# build never leaves a half-written site behind.
staging="$build/.web-staging"
rm -rf "$staging"
mkdir -p "$staging/skin"
cp "$engine/zpm-engine.js" "$engine/zpm-engine.wasm" "$staging/"
cp "$root"/web/site/*.html "$root"/web/site/*.js "$root"/web/site/*.css "$staging/"
for picture in skin.png key_open.jpg key_pause.jpg key_stop.jpg minimize_normal.jpg close_normal.jpg \
               marker_play.jpg marker_pause.jpg marker_stop.jpg marker_replay.jpg; do
    cp "$root/app/resources/$picture" "$staging/skin/"
done
cp "$root/app/resources/DigifaceWide.ttf" "$root/app/resources/DigifaceWide-OFL.txt" "$staging/skin/"
rm -rf "$site"
mv "$staging" "$site"
echo "web player: $site ($(wc -c < "$site/zpm-engine.wasm") bytes of WebAssembly)"
