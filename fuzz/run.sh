#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Runs the fuzz targets of a fuzz build: usage run.sh <build dir> <seconds>
# [targets...] (all targets when none are named). FUZZ_RUNS, when set, also
# ends each campaign after that many executions, and FUZZ_KEEP_GOING=1 lets
# it run on past faults.
# With 0 seconds every target only replays its seed corpus and the kept
# regression cases (a quick check that nothing found earlier came back).
# Otherwise each target fuzzes for that long, one after the other, at the
# lowest priority; new inputs go to <build dir>/fuzz-corpus/<target>, faults
# to <build dir>/fuzz-artifacts/<target>/, and the final statistics to
# <build dir>/fuzz-logs/<target>.log.
set -eu
build=$1
seconds=${2:-0}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
only="$*"
runs=""
[ -n "${FUZZ_RUNS:-}" ] && runs="-runs=$FUZZ_RUNS"
# FUZZ_KEEP_GOING=1: after a fault the campaign starts again with the time
# that is left (the fault's input stays in the artifacts, the corpus grows
# on), so that a long run keeps every fault, not only the first.
keep_going=${FUZZ_KEEP_GOING:-}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    target=${bin##*/fuzz_}
    if [ -n "$only" ]; then
        case " $only " in *" $target "*) ;; *) continue ;; esac
    fi
    seeds="$here/corpus/$target"
    kept="$here/regressions/$target"
    mkdir -p "$seeds" "$kept"
    dict=""
    [ -f "$here/dict/$target.dict" ] && dict="-dict=$here/dict/$target.dict"
    if [ "$seconds" -eq 0 ]; then
        echo "replaying $target"
        mkdir -p "$build/fuzz-artifacts/$target"
        "$bin" -runs=0 -timeout=60 -artifact_prefix="$build/fuzz-artifacts/$target/" $dict "$seeds" "$kept" \
            >/dev/null 2>"$build/fuzz-replay-$target.log" || {
            echo "  FAILED: see $build/fuzz-replay-$target.log"; status=1; }
    else
        echo "fuzzing $target for $seconds s"
        mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target" "$build/fuzz-logs"
        log="$build/fuzz-logs/$target.log"
        : >"$log"
        end=$(($(date +%s) + seconds))
        left=$seconds
        while [ "$left" -gt 0 ]; do
            if nice -n 19 "$bin" -max_total_time="$left" $runs -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
                -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target/" $dict \
                "$build/fuzz-corpus/$target" "$seeds" "$kept" >>"$log" 2>&1; then
                break
            fi
            echo "  FAULT: see $log"
            status=1
            [ -n "$keep_going" ] || break
            left=$((end - $(date +%s)))
        done
        grep -E '^(stat::|#[0-9]+ *DONE)' "$log" | tail -n 3 || true
    fi
done
exit $status
