#!/bin/sh
# Removes what `cmake --install BUILD --prefix PREFIX` installs under
# DESTDIR+PREFIX. The list of files comes from installing the build into an
# empty staging folder, so it is right even when the install manifest of an
# earlier run is gone. Only the project's own folders are removed when they
# are left empty; shared ones (bin, lib, share/man/man1, ...) stay.
set -eu
build=$1
prefix=$2
destdir=${3:-}
[ -d "$build" ] || { echo "uninstall: no build folder $build (run make first)" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
for staged in $(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\.||' | sort); do
    target="$destdir$staged"
    if [ -e "$target" ] || [ -L "$target" ]; then
        rm -f "$target"
        echo "-- Removed: $target"
        removed=$((removed + 1))
    fi
done
for dir in $(cd "$stage" && find . -type d -name '*zpm*' | sed 's|^\.||' | sort -r); do
    [ -d "$destdir$dir" ] && rmdir "$destdir$dir" 2>/dev/null || true
done
echo "-- $removed files removed from $destdir$prefix"
