# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

# Builds the Python package zpm (python/zpm) and its extension module
# zpm._zpm: the binding in python/zpm/_zpm.cpp compiled together with the
# library's own sources, so that the package needs no installed libzpm.
#
# The engine's sound depends on every rounding, so its sources are compiled
# with the native build's flags (CMakeLists.txt, synth/CMakeLists.txt,
# libzpm/CMakeLists.txt): no contraction into fused multiply-adds, no
# fast-math, the engine's loops at -O3, AVX2 only in the one file that
# chooses it at run time. The samples are then those of libzpm's
# zpm_song_render_f32, byte for byte.
#
# Environment:
#   ZPM_PYTHON_BUILD_DIR  where objects go (default: build/python-package in the
#                         source tree); objects whose source and headers are
#                         unchanged are kept from the last build
#   ZPM_BUILD_JOBS        compiler processes at once (default: all cores)
#   ZPM_PYTHON_DEBUG_INFO 1: keep the debug information Python's own flags ask
#                         for (a distribution's package splits it off);
#                         otherwise -g0, which makes the build much quicker
import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info

ROOT = Path(__file__).resolve().parent

# The layers below the C API, as the native library links them. Globbed, so
# that new files are picked up.
ENGINE_FOLDERS = ("io", "format", "synth", "player", "libzpm")

COMMON_FLAGS = [
    "-std=c++20",
    "-O2",
    "-UNDEBUG",         # the native build keeps its assertions
    "-ffp-contract=off",
    "-fno-fast-math",
    "-fvisibility=hidden",
    "-fvisibility-inlines-hidden",
    "-pthread",
    "-Wall",
    "-Wextra",
]


def library_version():
    """The version libzpm/CMakeLists.txt gives the library."""
    text = (ROOT / "libzpm" / "CMakeLists.txt").read_text()
    match = re.search(r"^set\(ZPM_LIBRARY_VERSION ([0-9]+\.[0-9]+\.[0-9]+)\)", text, re.MULTILINE)
    if not match:
        sys.exit("setup.py: no ZPM_LIBRARY_VERSION in libzpm/CMakeLists.txt")
    return match.group(1)


def engine_sources():
    sources = []
    for folder in ENGINE_FOLDERS:
        for path in sorted((ROOT / folder).rglob("*.cpp")):
            sources.append(path.relative_to(ROOT).as_posix())
    return sources


def debug_flags():
    """-g0 unless ZPM_PYTHON_DEBUG_INFO=1. Debug information never changes
    the code the compiler makes, so the samples are the same either way."""
    return [] if os.environ.get("ZPM_PYTHON_DEBUG_INFO") == "1" else ["-g0"]


def per_file_flags(source):
    """What the native build adds for one file (synth/CMakeLists.txt,
    libzpm/CMakeLists.txt)."""
    flags = []
    if source.startswith("synth/"):
        # The engine's loops are vectorised; IEEE semantics are kept, so
        # the bits are those of -O2.
        flags.append("-O3")
    if source.startswith(("format/", "synth/", "player/")):
        flags.append("-fno-semantic-interposition")
    if source.endswith("lanes/lane_kernels_avx2.cpp"):
        flags.append("-mavx2")
    if source.endswith("lanes/lane_kernels_sse.cpp"):
        flags.append("-Wno-psabi")
    return flags


def up_to_date(obj, depfile):
    """True when obj is newer than its source and every header it read, as
    the compiler listed them in depfile on the last build."""
    try:
        stamp = os.path.getmtime(obj)
        text = Path(depfile).read_text()
    except OSError:
        return False
    text = text.replace("\\\n", " ")
    _, _, deps = text.partition(": ")
    for dep in deps.split():
        try:
            if os.path.getmtime(dep) > stamp:
                return False
        except OSError:
            return False
    return True


class BuildExt(build_ext):
    """Compiles each source with its own flags, several at once, and only
    when it or a header it includes changed since the last build."""

    def build_extensions(self):
        compiler = self.compiler
        original = compiler._compile

        def compile_one(obj, src, ext, cc_args, extra_postargs, pp_opts):
            depfile = obj + ".d"
            if up_to_date(obj, depfile):
                return
            extra = list(extra_postargs) + per_file_flags(Path(src).as_posix()) + ["-MMD", "-MF", depfile]
            original(obj, src, ext, cc_args, extra, pp_opts)

        def compile_all(sources, output_dir=None, macros=None, include_dirs=None, debug=0,
                        extra_preargs=None, extra_postargs=None, depends=None):
            macros, objects, extra_postargs, pp_opts, build = compiler._setup_compile(
                output_dir, macros, include_dirs, sources, depends, extra_postargs)
            cc_args = compiler._get_cc_args(pp_opts, debug, extra_preargs)
            jobs = int(os.environ.get("ZPM_BUILD_JOBS", "0")) or os.cpu_count() or 1

            def one(obj):
                src, ext = build[obj]
                compile_one(obj, src, ext, cc_args, extra_postargs, pp_opts)

            with ThreadPoolExecutor(max_workers=jobs) as pool:
                for _ in pool.map(one, objects):
                    pass
            return objects

        compiler.compile = compile_all
        super().build_extensions()


def build_base():
    return os.environ.get("ZPM_PYTHON_BUILD_DIR") or os.path.join("build", "python-package")


class Build(build):
    """Puts objects in ZPM_PYTHON_BUILD_DIR when given: a test builds
    beside the rest of the project's build."""

    def initialize_options(self):
        super().initialize_options()
        self.build_base = build_base()


class EggInfo(egg_info):
    """Keeps the package's metadata out of the source tree, beside the
    objects."""

    def initialize_options(self):
        super().initialize_options()
        self.egg_base = build_base()
        os.makedirs(self.egg_base, exist_ok=True)


version = library_version()
extension = Extension(
    "zpm._zpm",
    sources=["python/zpm/_zpm.cpp"] + engine_sources(),
    include_dirs=[".", "include", __import__("pybind11").get_include()],
    define_macros=[("ZPM_LIBRARY_VERSION", '"%s"' % version)],
    extra_compile_args=COMMON_FLAGS + debug_flags(),
    extra_link_args=["-Wl,--exclude-libs,ALL", "-pthread"],
    language="c++",
)

setup(
    version=version,
    ext_modules=[extension],
    cmdclass={"build": Build, "build_ext": BuildExt, "egg_info": EggInfo},
)
