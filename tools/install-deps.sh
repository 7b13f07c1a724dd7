#!/bin/sh
# Installs whichever Debian packages of tools/debian-packages.txt (or of the
# list given as the argument) are missing.
set -eu
list="${1:-$(dirname "$0")/debian-packages.txt}"
# Names that an installed package provides count as installed (a Node.js
# package from elsewhere provides npm, and Debian's npm would conflict with it).
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
           awk '$1 == "ii" { $1 = ""; gsub(/\([^)]*\)/, ""); gsub(/[ ,]+/, "\n"); print }')
missing=""
for pkg in $(grep -v '^#' "$list"); do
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
