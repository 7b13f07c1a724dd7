#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
#
# Puts the licence header on the project's own source files:
#
#   // SPDX-License-Identifier: BSD-3-Clause
#   // SPDX-FileCopyrightText: 2026 The ZPM player authors
#
# as the file's first lines (after a #! line), with "#" instead of "//" in
# shell, CMake, Python and make files, and as /* ... */ in C files and the
# public C header, which keep to C comments. A file that already names its licence
# in its first lines is left as it is, so running it again changes nothing.
#
#   tools/spdx.sh           adds the header where it is missing
#   tools/spdx.sh --check   lists the files without one; exits 1 if any
#
# The files are those git tracks, in the working tree of the repository the
# script lies in. Not touched: parts of other authors (THIRD-PARTY.md),
# generated files, and data: fixtures, corpora, songs, MIDI files, pictures,
# JSON, and formats without a line comment (Markdown, XML, HTML, CSS, scdoc).
set -eu

licence="SPDX-License-Identifier: BSD-3-Clause"
holder="SPDX-FileCopyrightText: 2026 The ZPM player authors"
# Where a header must appear to count.
head_lines=5

mode=add
case ${1:-} in
--check) mode=check ;;
"") ;;
*) echo "usage: tools/spdx.sh [--check]" >&2; exit 1 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The comment marker of a file, or nothing for files that are not touched.
marker() {
    case $1 in
    # Parts of other authors and files made by tools.
    app/resources/DigifaceWide*) return ;;
    tests/web/package-lock.json) return ;;
    # Data the tests and fuzzers read.
    */fixtures/* | */corpus/* | */regressions/* | */data/*) return ;;
    *.c | include/*.h) echo "/*" ;;
    *.h | *.cpp | *.hpp | *.cc | *.js | *.mjs) echo "//" ;;
    *.sh | *.py | *.cmake | *.cmake.in | *.pc.in | */CMakeLists.txt | CMakeLists.txt | Makefile | debian/rules) echo "#" ;;
    esac
}

has_header() {
    head -n "$head_lines" "$1" | grep -q 'SPDX-License-Identifier:'
}

header_lines() {  # marker
    if [ "$1" = "/*" ]; then
        printf '/* %s */\n/* %s */\n' "$licence" "$holder"
    else
        printf '%s %s\n%s %s\n' "$1" "$licence" "$1" "$holder"
    fi
}

add_header() {  # file marker
    tmp=$(mktemp "$1.spdx.XXXXXX")
    {
        first=$(head -n 1 "$1")
        case $first in
        '#!'*)
            printf '%s\n' "$first"
            header_lines "$2"
            tail -n +2 "$1"
            ;;
        *)
            header_lines "$2"
            # A blank line keeps the header apart from the file's own opening comment.
            [ -n "$first" ] && echo
            cat "$1"
            ;;
        esac
    } >"$tmp"
    # Keep the file's mode (scripts stay executable).
    chmod "$(stat -c %a "$1")" "$tmp"
    mv "$tmp" "$1"
}

missing=0
for file in $(git ls-files); do
    [ -f "$file" ] || continue
    m=$(marker "$file")
    [ -n "$m" ] || continue
    has_header "$file" && continue
    if [ $mode = check ]; then
        echo "$file: no SPDX-License-Identifier in its first $head_lines lines"
        missing=$((missing + 1))
    else
        add_header "$file" "$m"
        echo "added: $file"
    fi
done
if [ $mode = check ] && [ $missing -gt 0 ]; then
    echo "$missing files without a licence header (tools/spdx.sh adds them)" >&2
    exit 1
fi
exit 0
