# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""The package renders exactly the samples of libzpm's C API."""
import numpy
import pytest

import zpm

# (song, rate, seed, seconds or None for the whole song, Python's block size)
CASES = [
    ("demo", 44100, 0, None, None),
    ("dense", 48000, 7, 6, 1000),
    ("paper-boats", 96000, 123456789, 3, 4097),
    ("paper-boats", 44100, 2**32 - 1, 4, 65536),
]


@pytest.mark.parametrize("name,rate,seed,seconds,block", CASES)
def test_float_samples_equal_the_c_api(clib, songs, name, rate, seed, seconds, block):
    frames = None if seconds is None else seconds * rate
    expected = clib.render(songs[name], rate=rate, seed=seed, frames=frames)
    if block is None:
        got = zpm.render(songs[name], rate=rate, seed=seed)
        with zpm.Song(songs[name], rate=rate, seed=seed) as song:
            assert song.duration_frames == len(expected)
    else:
        with zpm.Song(songs[name], rate=rate, seed=seed) as song:
            parts = [song.render(min(block, frames - done)) for done in range(0, frames, block)]
        got = numpy.concatenate(parts)
    assert got.dtype == numpy.float32 and got.shape == expected.shape
    assert got.tobytes() == expected.tobytes()
    assert numpy.abs(got).max() > 0.01, "the render is silent"


def test_s16_samples_equal_the_c_api(clib, songs):
    expected = clib.render(songs["dense"], frames=3 * 44100, dtype=numpy.int16)
    with zpm.Song(songs["dense"]) as song:
        got = numpy.concatenate([song.render_s16(3000) for _ in range(44)] + [song.render_s16(3 * 44100 - 132000)])
    assert got.dtype == numpy.int16
    assert got.tobytes() == expected.tobytes()


def test_whole_render_with_options_equals_the_c_api(clib, songs):
    # From 45 s to the end, channels 1 and 10 muted, a short tail.
    expected = clib.render(songs["demo"], start_ms=45000, tail_ms=700, muted=(0, 9), dtype=numpy.int16)
    got = zpm.render(songs["demo"], start_ms=45000, tail_ms=700, mute=[1, 10], dtype=numpy.int16)
    assert got.tobytes() == expected.tobytes()
    unmuted = zpm.render(songs["demo"], start_ms=45000, tail_ms=700, dtype=numpy.int16)
    assert len(unmuted) == len(got) and unmuted.tobytes() != got.tobytes()


def test_iteration_yields_blocks_to_the_end(clib, songs):
    expected = clib.render(songs["demo"], start_ms=47000)
    with zpm.Song(songs["demo"]) as song:
        song.seek_ms(47000)
        blocks = list(song)
        assert len(song.render(100)) == 0, "the end stays the end"
    assert all(len(b) == zpm.DEFAULT_BLOCK for b in blocks[:-1])
    assert 0 < len(blocks[-1]) <= zpm.DEFAULT_BLOCK
    assert numpy.concatenate(blocks).tobytes() == expected.tobytes()


def test_render_at_the_end_is_short_then_empty(songs):
    with zpm.Song(songs["demo"]) as song:
        song.seek_ms(song.length_ms)
        song.set_tail_ms(100)
        first = song.render(44100)
        assert 0 < len(first) < 44100 and first.shape[1] == 2
        assert song.render(10).shape == (0, 2)
        assert song.render(0).shape == (0, 2)


def test_render_into_arrays_of_both_types(clib, songs):
    expected = clib.render(songs["demo"], frames=5000)
    expected16 = clib.render(songs["demo"], frames=5000, dtype=numpy.int16)
    with zpm.Song(songs["demo"]) as a, zpm.Song(songs["demo"]) as b:
        out = numpy.zeros((5000, 2), numpy.float32)
        out16 = numpy.zeros((5000, 2), numpy.int16)
        assert a.render_into(out) == 5000 and b.render_into(out16) == 5000
    assert out.tobytes() == expected.tobytes()
    assert out16.tobytes() == expected16.tobytes()
