#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Usage: avx2_object_shares_no_code.sh "OBJECT;OBJECT;..." (the engine's
# objects, as CMake lists them).
#
# Only the AVX2 lane kernels are compiled with -mavx2, and they share the
# units' inline steps (and the standard library's) with the rest of the
# engine. Each must be inlined there: an out-of-line copy is a weak symbol,
# and the linker keeps one copy of it for every caller in the library, maybe
# the AVX2 one, which would fault on a processor without AVX2 in code that
# never chose AVX2. So the AVX2 object may define no weak code at all.
set -eu
object=$(printf '%s\n' "$1" | tr ';' '\n' | grep '/lane_kernels_avx2\.cpp\.o$' || true)
[ -n "$object" ] || { echo "no lane_kernels_avx2.cpp.o among the objects" >&2; exit 1; }
weak=$(nm -C --defined-only "$object" | awk '$2 == "W" || $2 == "i"')
if [ -n "$weak" ]; then
    echo "$object defines code the linker may share with callers outside it:" >&2
    printf '%s\n' "$weak" >&2
    exit 1
fi
