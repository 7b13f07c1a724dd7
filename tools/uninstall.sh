#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Removes what `cmake --install BUILD --prefix PREFIX` installs under
# DESTDIR+PREFIX. The list of files comes from installing the build into an
# empty staging folder, so it is right even when the install manifest of an
# earlier run is gone. Only the project's own folders are removed when they
# are left empty; shared ones (bin, lib, share/man/man1, ...) stay.
#
# An installed player writes nothing into its users' folders while the
# desktop finds its installed entry; under a prefix the desktop does not
# search it registers itself per user. Uninstalling a real installation (no
# DESTDIR) removes that registration of the user running it too, when it
# runs the player being removed.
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

if [ -z "$destdir" ] && [ -n "${HOME:-}" ]; then
    data_home=${XDG_DATA_HOME:-$HOME/.local/share}
    config_home=${XDG_CONFIG_HOME:-$HOME/.config}
    entry="$data_home/applications/zpmplayer-user.desktop"
    if [ -f "$entry" ] && grep -qxF "Exec=\"$prefix/bin/zpmplayer\" %f" "$entry"; then
        rm -f "$entry" "$data_home/mime/packages/zpmplayer-user.xml"
        if [ -f "$config_home/mimeapps.list" ]; then
            sed -i '/^audio\/x-zpm=zpmplayer-user\.desktop\r\{0,1\}$/d' "$config_home/mimeapps.list"
        fi
        command -v update-mime-database >/dev/null && update-mime-database "$data_home/mime" || true
        command -v update-desktop-database >/dev/null && update-desktop-database "$data_home/applications" || true
        echo "-- Removed the file association of $prefix/bin/zpmplayer from $data_home"
    fi
fi
