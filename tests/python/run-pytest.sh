#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
# The Python package as a user installs it: a fresh virtual environment
# that sees the system's packages (Debian's setuptools, pybind11, numpy,
# pytest), `pip install --no-build-isolation` of the source tree without a
# package index, then pytest on python/tests against the built libzpm.so
# and zpmplay.
#   run-pytest.sh SOURCE_DIR WORK_DIR LIBZPM ZPMPLAY
# The compiled objects stay in WORK_DIR/setuptools between runs: only the
# sources that changed (or whose headers did) are compiled again.
set -eu
source_dir=$1 work=$2 libzpm=$3 zpmplay=$4

# The first Python that has what the build and the tests need: Debian's own
# comes first, as another python3 may be first on the PATH.
python=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import ensurepip, venv, setuptools, pybind11, numpy, pytest' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    echo "error: no python3 with venv, setuptools, pybind11, numpy and pytest" \
         "(install python3-venv python3-setuptools python3-pybind11 python3-numpy python3-pytest)" >&2
    exit 1
fi

mkdir -p "$work"
"$python" -m venv --clear --system-site-packages "$work/venv"
ZPM_PYTHON_BUILD_DIR="$work/setuptools" ZPM_BUILD_JOBS="${ZPM_BUILD_JOBS:-2}" \
PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation "$source_dir"

# From the work folder, so that `import zpm` finds the installed package.
cd "$work"
ZPM_SOURCE_DIR="$source_dir" ZPM_LIBZPM="$libzpm" ZPM_ZPMPLAY="$zpmplay" \
    exec "$work/venv/bin/python" -m pytest -p no:cacheprovider -q "$source_dir/python/tests"
