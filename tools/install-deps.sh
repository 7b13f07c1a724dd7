#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# Installs whichever Debian packages of tools/debian-packages.txt are missing:
# those of the sections named as arguments (build, test, web, bench, fuzz),
# or of every section without an argument.
set -eu
list="$(dirname "$0")/debian-packages.txt"
wanted=" $* "
packages=$(awk -v wanted="$wanted" '
    /^[ \t]*(#|$)/ { next }
    /^\[/ { section = substr($1, 2, length($1) - 2); next }
    wanted == "  " || index(wanted, " " section " ") { print $1 }' "$list")
# Names that an installed package provides count as installed (a Node.js
# package from elsewhere provides npm, and Debian's npm would conflict with it).
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
           awk '$1 == "ii" { $1 = ""; gsub(/\([^)]*\)/, ""); gsub(/[ ,]+/, "\n"); print }')
missing=""
for pkg in $packages; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' &&
       ! printf '%s\n' "$provided" | grep -qx "$pkg"; then
        missing="$missing $pkg"
    fi
done
[ -z "$missing" ] && exit 0
echo "installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -q
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
else
    echo "error: missing packages:$missing (run 'make deps' as root)" >&2
    exit 1
fi
