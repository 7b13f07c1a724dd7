#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# The tree as `cmake --install` stages it under a DESTDIR, checked the way a
# packager and a C programmer meet it. Each command is one CTest test; the
# first stages the tree that the others read.
#
#   install_test.sh stage      BUILD ROOT
#   install_test.sh files      ROOT LIBDIR EXPECTED "PARTS" [GSTDIR [VLCDIR [AUDDIR]]]   (the optional parts
#                              built: app gst vlc audacious; the plugins' folders under the prefix, shown as
#                              <gst-plugins>, <vlc-demux>, <audacious-input>)
#   install_test.sh symbols    ROOT LIBDIR HEADER
#   install_test.sh c-api      ROOT LIBDIR SOURCE WORK
#   install_test.sh cmake      ROOT LIBDIR SOURCE WORK
#   install_test.sh programs   ROOT WORK
#   install_test.sh gst        ROOT GSTDIR SYSTEM_PLUGINS WORK
#   install_test.sh players    ROOT LIBDIR PLUGIN...   (plugins relative to the prefix)
#   install_test.sh uninstall  BUILD SOURCE WORK
#   install_test.sh uninstall-user BUILD SOURCE WORK
set -eu
prefix=/usr
cmd=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }

# A one-second song, made by the installed zpmtool with its default bank.
short_song() {  # root work ; prints the song's path
    "$1$prefix/bin/zpmtool" build "$(dirname "$0")/short.mid" -o "$2/short.zpm" -q || fail "installed zpmtool build"
    echo "$2/short.zpm"
}

# What zpmplay render writes for the installed tree's zpmplay.
render_reference() {  # root work song args... ; writes $work/ref.wav
    root=$1 work=$2 song=$3
    shift 3
    "$root$prefix/bin/zpmplay" render "$song" -o "$work/ref.wav" "$@" || fail "installed zpmplay render"
}

# The staged programs find the staged library as installed ones find theirs
# in the system's library folder.
libdir_of() { find "$1$prefix/lib" -name 'libzpm.so.1' -printf '%h\n' 2>/dev/null | head -n 1; }
case $cmd in
c-api | cmake | programs | gst | players)
    LD_LIBRARY_PATH=$(libdir_of "$1")
    export LD_LIBRARY_PATH
    ;;
esac

case $cmd in
stage)
    build=$1 root=$2
    rm -rf "$root"
    DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
    ;;
files)
    root=$1 libdir=$2 expected=$3 parts=${4:-} gstdir=${5:-<gst-plugins>}
    vlcdir=${6:-<vlc-demux>} auddir=${7:-<audacious-input>}
    actual=$(cd "$root$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
             sed "s|^$gstdir/|<gst-plugins>/|; s|^$vlcdir/|<vlc-demux>/|; s|^$auddir/|<audacious-input>/|; s|^$libdir/|lib/|; s|zpmTargets-[a-z]*\.cmake|zpmTargets-<config>.cmake|" |
             LC_ALL=C sort)
    wanted=$(grep -v '^#' "$expected" | while read -r first rest; do
                 case $first in
                 \[*\]) part=${first#[}; part=${part%]}
                        case " $parts " in *" $part "*) echo "$rest" ;; esac ;;
                 *) echo "$first" ;;
                 esac
             done | LC_ALL=C sort)
    if [ "$actual" != "$wanted" ]; then
        echo "installed files differ from $expected (< installed, > expected):" >&2
        printf '%s\n' "$actual" >/tmp/zpm-installed.$$
        printf '%s\n' "$wanted" | diff /tmp/zpm-installed.$$ - >&2 || true
        rm -f /tmp/zpm-installed.$$
        exit 1
    fi
    # The library's links point at the real file, and the programs find it.
    [ "$(readlink "$root$prefix/$libdir/libzpm.so")" = libzpm.so.1 ] || fail "libzpm.so -> libzpm.so.1"
    [ "$(readlink "$root$prefix/$libdir/libzpm.so.1")" = libzpm.so.1.1.0 ] || fail "libzpm.so.1 -> libzpm.so.1.1.0"
    ;;
symbols)
    root=$1 libdir=$2 header=$3
    lib="$root$prefix/$libdir/libzpm.so.1"
    readelf -d "$lib" | grep -q 'Library soname: \[libzpm.so.1\]' || fail "SONAME libzpm.so.1"
    exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | LC_ALL=C sort)
    declared=$(grep -o 'zpm_[a-z0-9_]*(' "$header" | tr -d '(' | LC_ALL=C sort -u)
    if [ "$exported" != "$declared" ]; then
        echo "exported symbols (<) differ from the functions of zpm.h (>):" >&2
        printf '%s\n' "$exported" >/tmp/zpm-exported.$$
        printf '%s\n' "$declared" | diff /tmp/zpm-exported.$$ - >&2 || true
        rm -f /tmp/zpm-exported.$$
        exit 1
    fi
    ;;
c-api)
    root=$1 libdir=$2 source=$3 work=$4
    rm -rf "$work" && mkdir -p "$work"
    song=$(short_song "$root" "$work")
    export PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$root$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH=
    [ "$(pkg-config --modversion zpm)" = 1.1.0 ] || fail "pkg-config --modversion zpm"
    # shellcheck disable=SC2046
    cc -std=c99 -pedantic -Wall -Wextra -Werror ${ZPM_TEST_CFLAGS:-} "$source/tests/install/c_api_test.c" \
        -o "$work/c_api_test" $(pkg-config --cflags --libs zpm) -lpthread || fail "compiling the C test against the installed tree"
    render_reference "$root" "$work" "$song"
    mv "$work/ref.wav" "$work/ref_s16.wav"
    render_reference "$root" "$work" "$song" --format f32 --start 700
    LD_LIBRARY_PATH="$root$prefix/$libdir" "$work/c_api_test" "$song" "$work/ref_s16.wav" "$work/ref.wav" 700
    ;;
cmake)
    root=$1 libdir=$2 source=$3 work=$4
    rm -rf "$work" && mkdir -p "$work"
    cmake -S "$source/examples/c-api" -B "$work/build" -DCMAKE_PREFIX_PATH="$root$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="${ZPM_TEST_CFLAGS:-}" >/dev/null ||
        fail "find_package(zpm) in the installed tree"
    cmake --build "$work/build" >/dev/null || fail "building the example against zpm::zpm"
    song=$(short_song "$root" "$work")
    LD_LIBRARY_PATH="$root$prefix/$libdir" "$work/build/zpm_render" "$song" "$work/song.raw" >/dev/null ||
        fail "the example program"
    render_reference "$root" "$work" "$song"
    # A 16-bit WAV from zpmplay ends with its samples (the data chunk comes
    # after the header and the tags).
    tail -c "$(wc -c < "$work/song.raw")" "$work/ref.wav" | cmp -s - "$work/song.raw" ||
        fail "the example's raw file differs from zpmplay render"
    ;;
programs)
    root=$1 work=$2
    rm -rf "$work" && mkdir -p "$work"
    bin="$root$prefix/bin"
    # No installed file carries an RPATH: the programs and the plugin find
    # libzpm where the system's loader looks (here the staged library folder).
    for file in $(cd "$root$prefix" && find . -type f | sed 's|^\./||'); do
        head -c 4 "$root$prefix/$file" | grep -q 'ELF' || continue
        if readelf -d "$root$prefix/$file" | grep -Eq '\((RPATH|RUNPATH)\)'; then fail "$file has an RPATH"; fi
    done
    "$bin/zpmplay" info "$(dirname "$0")/../../examples/demo.zpm" >/dev/null || fail "installed zpmplay"
    # --version names the licence.
    "$bin/zpmtool" --version | grep -q '^Licence: BSD-3-Clause' || fail "zpmtool --version names no licence"
    song=$(short_song "$root" "$work")
    "$bin/zpmtool" build "$(dirname "$0")/short.mid" --bank "$root$prefix/share/zpm/default.json" \
        -o "$work/named.zpm" -q || fail "zpmtool with the bank named"
    cmp -s "$song" "$work/named.zpm" || fail "zpmtool's default bank is not the installed one"
    "$bin/conzpm" --help >/dev/null || fail "installed conzpm"
    for page in "$root$prefix"/share/man/man1/*.1 "$root$prefix"/share/man/man3/*.3; do
        head -c 200 "$page" | grep -q '^\.TH' || fail "$page is not a man page"
    done
    # The completion scripts load and name their programs.
    for program in zpmplay zpmtool conzpm; do
        bash -c ". '$root$prefix/share/bash-completion/completions/$program' && complete -p $program" >/dev/null ||
            fail "bash completion for $program"
    done
    ;;
gst)
    # The installed plugin plays a song in GStreamer's own player, with only
    # the staged plugin folder standing in for the system's.
    root=$1 gstdir=$2 system_plugins=$3 work=$4
    rm -rf "$work" && mkdir -p "$work"
    song=$(short_song "$root" "$work")
    out=$(env -u GST_PLUGIN_PATH GST_REGISTRY="$work/registry.bin" \
          GST_PLUGIN_SYSTEM_PATH="$root$prefix/$gstdir:$system_plugins" \
          gst-play-1.0 --no-interactive --audiosink=fakesink "$song" 2>&1) || fail "gst-play-1.0: $out"
    case $out in *ERROR*) fail "gst-play-1.0 with the installed plugin: $out" ;; esac
    case $out in *"Reached end of play list"*) ;; *) fail "gst-play-1.0 did not play to the end: $out" ;; esac
    ;;
players)
    # The installed players' plugins need libzpm and nothing of the build:
    # with the installed library folder where the loader looks, every
    # library they need is found, libzpm in that folder.
    root=$1 libdir=$2
    shift 2
    for plugin in "$@"; do
        file="$root$prefix/$plugin"
        readelf -d "$file" | grep -q 'Shared library: \[libzpm.so.1\]' || fail "$plugin does not link libzpm.so.1"
        ! readelf -d "$file" | grep -Eq 'R(UN)?PATH' || fail "$plugin carries an RPATH"
        libs=$(LD_LIBRARY_PATH="$root$prefix/$libdir" ldd "$file") || fail "ldd $plugin"
        case $libs in *"not found"*) fail "$plugin: a library is not found: $libs" ;; esac
        found=$(printf '%s\n' "$libs" | awk '$1 == "libzpm.so.1" {print $3}')
        [ "$(readlink -f "$found")" = "$(readlink -f "$root$prefix/$libdir/libzpm.so.1")" ] ||
            fail "$plugin finds libzpm.so.1 at '$found'"
    done
    ;;
uninstall)
    build=$1 source=$2 work=$3
    rm -rf "$work" && mkdir -p "$work/root/opt/zpm-test/share/other"
    touch "$work/root/opt/zpm-test/share/other/keep"
    DESTDIR="$work/root" cmake --install "$build" --prefix /opt/zpm-test >/dev/null || fail "install"
    sh "$source/tools/uninstall.sh" "$build" /opt/zpm-test "$work/root" >/dev/null || fail "uninstall"
    left=$(cd "$work/root" && find . \( -type f -o -type l \) | sed 's|^\./||')
    [ "$left" = "opt/zpm-test/share/other/keep" ] || fail "uninstall left or removed: $left"
    [ ! -e "$work/root/opt/zpm-test/share/zpm" ] || fail "uninstall left share/zpm"
    ;;
uninstall-user)
    # Uninstalling a prefix removes the per-user association that runs its
    # player (from the folders of the user running it), and only that. The
    # prefix does not exist, so no installed file is touched.
    build=$1 source=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    prefix=/nonexistent/zpm-uninstall-test
    data="$work/data" config="$work/config"
    write_user_files() {  # exec-prefix
        mkdir -p "$data/applications" "$data/mime/packages" "$config"
        printf '[Desktop Entry]\nType=Application\nName=zpmPlayer\nExec="%s/bin/zpmplayer" %%f\n' "$1" \
            >"$data/applications/zpmplayer-user.desktop"
        echo '<mime-info/>' >"$data/mime/packages/zpmplayer-user.xml"
        printf '[Default Applications]\nimage/png=eog.desktop\naudio/x-zpm=zpmplayer-user.desktop\n' >"$config/mimeapps.list"
    }
    run_uninstall() {
        HOME="$work" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" \
            sh "$source/tools/uninstall.sh" "$build" "$prefix" "" >/dev/null || fail "uninstall"
    }
    write_user_files /elsewhere
    run_uninstall
    [ -f "$data/applications/zpmplayer-user.desktop" ] || fail "removed the association of another player"
    write_user_files "$prefix"
    run_uninstall
    [ ! -e "$data/applications/zpmplayer-user.desktop" ] || fail "left the user's desktop entry"
    [ ! -e "$data/mime/packages/zpmplayer-user.xml" ] || fail "left the user's MIME package"
    [ "$(cat "$config/mimeapps.list")" = "$(printf '[Default Applications]\nimage/png=eog.desktop')" ] ||
        fail "mimeapps.list: $(cat "$config/mimeapps.list")"
    ;;
*)
    fail "unknown command $cmd"
    ;;
esac
