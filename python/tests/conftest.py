# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""Shared fixtures: the example songs, and libzpm itself through ctypes as
the reference every sample of the package is compared with.

The test runner (tests/python/run-pytest.sh) sets ZPM_SOURCE_DIR, ZPM_LIBZPM
(the built libzpm.so) and ZPM_ZPMPLAY (the built zpmplay)."""
import ctypes
import os
from pathlib import Path

import numpy
import pytest

SOURCE_DIR = Path(os.environ.get("ZPM_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
SONGS = {name: EXAMPLES / (name + ".zpm") for name in ("demo", "dense", "paper-boats")}
# A module of the older sound-bank version 3 (one note, 500 ms), written by
# tests/converter/old_module.cpp: opened converted in memory.
SONGS["older"] = Path(__file__).resolve().parent / "data" / "older-v3.zpm"
CONVERT_OLDER = 0x1


def _required(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail("%s is not set: run the tests through tests/python/run-pytest.sh" % variable)
    return value


class CLibrary:
    """The C API of the built libzpm.so, for reference renders."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        song_p = ctypes.c_void_p
        lib.zpm_song_open_file.restype = song_p
        lib.zpm_song_open_file.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_uint32,
                                           ctypes.POINTER(ctypes.c_int), ctypes.c_char_p, ctypes.c_size_t]
        lib.zpm_song_open_memory.restype = song_p
        lib.zpm_song_open_memory.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int32, ctypes.c_uint32,
                                             ctypes.POINTER(ctypes.c_int), ctypes.c_char_p, ctypes.c_size_t]
        lib.zpm_song_open_file_ex.restype = song_p
        lib.zpm_song_open_file_ex.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_uint32, ctypes.c_uint32,
                                              ctypes.POINTER(ctypes.c_int), ctypes.c_char_p, ctypes.c_size_t]
        lib.zpm_song_close.argtypes = [song_p]
        lib.zpm_song_render_f32.restype = ctypes.c_size_t
        lib.zpm_song_render_f32.argtypes = [song_p, ctypes.c_void_p, ctypes.c_size_t]
        lib.zpm_song_render_s16.restype = ctypes.c_size_t
        lib.zpm_song_render_s16.argtypes = [song_p, ctypes.c_void_p, ctypes.c_size_t]
        for name in ("zpm_song_seek_ms", "zpm_song_set_repeat", "zpm_song_set_tail_ms"):
            getattr(lib, name).argtypes = [song_p, ctypes.c_int32]
        lib.zpm_song_seek_frames.argtypes = [song_p, ctypes.c_int64]
        lib.zpm_song_set_channel_mute.argtypes = [song_p, ctypes.c_int32, ctypes.c_int]
        self.lib = lib

    def open(self, path, rate=44100, seed=0, flags=0):
        """(song, status, reason): song is None when it did not open."""
        status = ctypes.c_int(-1)
        reason = ctypes.create_string_buffer(4096)
        song = self.lib.zpm_song_open_file_ex(os.fsencode(path), rate, seed, flags, ctypes.byref(status), reason, 4096)
        return song, status.value, reason.value.decode("utf-8", "replace")

    def open_memory(self, data, rate=44100, seed=0):
        """(song, status, reason) for bytes, as open() for files."""
        status = ctypes.c_int(-1)
        reason = ctypes.create_string_buffer(4096)
        song = self.lib.zpm_song_open_memory(data, len(data), rate, seed, ctypes.byref(status), reason, 4096)
        return song, status.value, reason.value.decode("utf-8", "replace")

    def close(self, song):
        self.lib.zpm_song_close(song)

    def render(self, path, rate=44100, seed=0, frames=None, start_ms=0, repeat=0, tail_ms=3000,
               muted=(), dtype=numpy.float32, block=8192, flags=0, start_frame=0):
        """What the C API renders for path, in blocks: frames of them, or the
        whole song when frames is None. muted channels count from 0."""
        song, status, reason = self.open(path, rate, seed, flags)
        assert song, reason
        try:
            self.lib.zpm_song_set_repeat(song, repeat)
            self.lib.zpm_song_set_tail_ms(song, tail_ms)
            for channel in muted:
                self.lib.zpm_song_set_channel_mute(song, channel, 1)
            if start_ms:
                assert self.lib.zpm_song_seek_ms(song, start_ms) == 0
            if start_frame:
                assert self.lib.zpm_song_seek_frames(song, start_frame) == 0
            call = self.lib.zpm_song_render_f32 if dtype == numpy.float32 else self.lib.zpm_song_render_s16
            parts = []
            left = frames
            while left is None or left > 0:
                n = block if left is None else min(block, left)
                out = numpy.empty((n, 2), dtype=dtype)
                got = call(song, out.ctypes.data, n)
                parts.append(out[:got])
                if left is not None:
                    left -= got
                if got < n:
                    break
            return numpy.concatenate(parts)
        finally:
            self.lib.zpm_song_close(song)


@pytest.fixture(scope="session")
def clib():
    return CLibrary(_required("ZPM_LIBZPM"))


@pytest.fixture(scope="session")
def zpmplay():
    return _required("ZPM_ZPMPLAY")


@pytest.fixture(scope="session")
def songs():
    return SONGS
