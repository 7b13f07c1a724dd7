# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""Bad arguments and closed songs raise clear errors, never a crash."""
import numpy
import pytest

import zpm


@pytest.fixture
def song(songs):
    with zpm.Song(songs["demo"]) as s:
        yield s


BAD_OPENS = [
    (lambda p: zpm.Song(123), TypeError, "file name or bytes"),
    (lambda p: zpm.Song(None), TypeError, "file name or bytes"),
    (lambda p: zpm.Song(p, rate=1000), ValueError, "rate must be within 44100..96000"),
    (lambda p: zpm.Song(p, rate=96001), ValueError, "rate"),
    (lambda p: zpm.Song(p, rate=44100.0), TypeError, "rate must be an integer"),
    (lambda p: zpm.Song(p, rate="44100"), TypeError, "rate must be an integer"),
    (lambda p: zpm.Song(p, rate=True), TypeError, "rate"),
    (lambda p: zpm.Song(p, seed=-1), ValueError, "seed"),
    (lambda p: zpm.Song(p, seed=2**32), ValueError, "seed"),
    (lambda p: zpm.Song(str(p) + "\0x"), ValueError, "zero byte"),
    (lambda p: zpm.render(p, repeat=-1), ValueError, "never ends"),
    (lambda p: zpm.render(p, dtype=numpy.float64), TypeError, "float32 or int16"),
    (lambda p: zpm.render(p, mute=[0]), ValueError, "channel must be within 1..16"),
    (lambda p: zpm.probe("text"), TypeError, "bytes"),
    (lambda p: zpm.probe(b"", file_size=-1), ValueError, "file_size"),
]


@pytest.mark.parametrize("call,error,text", BAD_OPENS)
def test_bad_arguments_to_open(songs, call, error, text):
    with pytest.raises(error, match=text):
        call(songs["demo"])


BAD_CALLS = [
    (lambda s: s.render(-1), ValueError, "frames"),
    (lambda s: s.render(1.5), TypeError, "frames must be an integer"),
    (lambda s: s.render_s16("10"), TypeError, "frames"),
    (lambda s: s.mute(0), ValueError, "channel must be within 1..16"),
    (lambda s: s.mute(17), ValueError, "channel"),
    (lambda s: s.set_repeat(-2), ValueError, "count"),
    (lambda s: s.set_tail_ms(-1), ValueError, "ms"),
    (lambda s: s.seek_ms(-1), ValueError, "ms"),
    (lambda s: s.seek_ms(2**63), ValueError, "ms"),
    (lambda s: s.seek_frames(-1), ValueError, "frame"),
    (lambda s: s.seek_frames(0.5), TypeError, "frame"),
    (lambda s: s.set_threads(0), ValueError, "threads"),
    (lambda s: list(s.blocks(0)), ValueError, "frames"),
    (lambda s: s.render_into([0.0, 0.0]), TypeError, "numpy array"),
    (lambda s: s.render_into(numpy.zeros((4, 2), numpy.float64)), TypeError, "float32 or int16"),
    (lambda s: s.render_into(numpy.zeros((4, 3), numpy.float32)), ValueError, "shape"),
    (lambda s: s.render_into(numpy.zeros((8, 2), numpy.float32)[::2]), ValueError, "contiguous"),
    (lambda s: s.render_into(numpy.zeros((4, 2), numpy.float32).T.copy().T), ValueError, "contiguous"),
    (lambda s: s.render_into(numpy.broadcast_to(numpy.float32(0), (4, 2))), ValueError, "read-only"),
]


@pytest.mark.parametrize("call,error,text", BAD_CALLS)
def test_bad_arguments_to_a_song(song, call, error, text):
    with pytest.raises(error, match=text):
        call(song)
    # The song is still fine afterwards.
    assert len(song.render(10)) == 10


CLOSED_CALLS = [
    lambda s: s.length_ms,
    lambda s: s.position_ms,
    lambda s: s.info,
    lambda s: s.texts,
    lambda s: s.converted_from,
    lambda s: s.render(10),
    lambda s: s.render_s16(10),
    lambda s: s.render_into(numpy.zeros((4, 2), numpy.float32)),
    lambda s: iter(s),
    lambda s: s.seek_ms(0),
    lambda s: s.seek_frames(0),
    lambda s: s.tell_frames,
    lambda s: s.duration_frames,
    lambda s: s.duration_ms,
    lambda s: s.set_silence_cut(True),
    lambda s: s.set_repeat(1),
    lambda s: s.set_tail_ms(0),
    lambda s: s.mute(1),
    lambda s: s.set_threads(2),
    lambda s: s.levels(),
    lambda s: s.__enter__(),
]


@pytest.mark.parametrize("call", CLOSED_CALLS)
def test_a_closed_song_raises_value_error(songs, call):
    song = zpm.Song(songs["demo"])
    with song:
        pass
    assert song.closed
    with pytest.raises(ValueError, match="the song is closed"):
        call(song)
    song.close()  # closing again is allowed
    assert "closed" in repr(song)


def test_levels_after_a_render(song):
    main, channels = song.levels()
    assert main == (0.0, 0.0) and channels.shape == (16, 2)
    song.render(44100)
    main, channels = song.levels()
    assert max(main) > 0 and channels.max() > 0
