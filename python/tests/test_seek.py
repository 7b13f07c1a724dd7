# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""Seeking, the timeline of passes and tail, and its duration."""
import numpy
import pytest

import zpm
from conftest import CONVERT_OLDER

SECONDS = 2


@pytest.mark.parametrize("where", ["start", 1234, 30000, "end"])
def test_seek_in_the_first_pass_renders_as_a_render_started_there(clib, songs, where):
    with zpm.Song(songs["demo"]) as song:
        ms = {"start": 0, "end": song.length_ms}.get(where, where)
        song.render(20000)  # somewhere else first: a seek starts afresh
        song.seek_ms(ms)
        got = song.render(SECONDS * 44100)
    expected = clib.render(songs["demo"], start_ms=ms, frames=SECONDS * 44100)
    assert len(got) == len(expected) > 0
    assert got.tobytes() == expected.tobytes()


def test_position_follows_seeks_and_renders(songs):
    with zpm.Song(songs["demo"]) as song:
        assert song.position_ms == 0
        song.seek_ms(30000)
        # Positions fall on the song's ticks.
        at = song.position_ms
        assert abs(at - 30000) <= 10
        song.render(44100)
        assert abs(song.position_ms - (at + 1000)) <= 10


def test_seek_anywhere_on_the_timeline(clib, songs):
    # Three passes of a 500 ms song and a second of tail.
    options = dict(repeat=2, tail_ms=1000, flags=CONVERT_OLDER)
    whole = clib.render(songs["older"], **options)
    with zpm.Song(songs["older"]) as song:
        song.set_repeat(2)
        song.set_tail_ms(1000)
        assert song.duration_frames == len(whole)
        assert song.duration_ms == round(len(whole) * 1000 / 44100)
        one_pass = song.length_ms * 44100 // 1000
        # In the first pass, as the C API's seek (the song set to that
        # point); later, exactly what an uninterrupted render writes there.
        first_pass = [1000, one_pass // 2]
        later = [one_pass + 17, 2 * one_pass + 5, len(whole) - 100, len(whole) - 1]
        for frame in first_pass + later:
            song.seek_frames(frame)
            assert song.tell_frames == frame
            rest = song.render(len(whole))
            assert song.tell_frames == len(whole)
            expected = whole[frame:] if frame in later else clib.render(songs["older"], start_frame=frame, **options)
            assert rest.tobytes() == expected.tobytes(), frame
        song.seek_ms(song.length_ms + 200)  # in the second pass
        assert 180 <= song.position_ms <= 220
        frame = song.tell_frames
        assert song.render(len(whole)).tobytes() == whole[frame:].tobytes()
        song.seek_frames(len(whole) + 50)
        assert len(song.render(100)) == 0, "nothing is left past the end"


def test_duration_follows_repeat_and_tail(songs):
    with zpm.Song(songs["demo"]) as song:
        song.set_tail_ms(0)
        one = song.duration_frames
        assert abs(one - song.length_ms * 44100 // 1000) <= 44
        song.set_repeat(1)
        two = song.duration_frames
        assert abs(two - 2 * one) <= 44
        song.set_tail_ms(1000)
        assert song.duration_frames == two + 44100
        song.set_repeat(-1)
        assert song.duration_frames is None and song.duration_ms is None


def test_repeat_plays_the_song_again(clib, songs):
    with zpm.Song(songs["demo"]) as song:
        song.seek_ms(song.length_ms - 1000)
        song.set_repeat(1)
        song.set_tail_ms(0)
        song.render(2 * 44100)  # over the end into the second pass
        assert 0 < song.position_ms < 2000


def test_silence_cut_ends_the_tail_early(songs):
    with zpm.Song(songs["older"]) as song:
        song.set_tail_ms(10000)
        full = song.duration_frames
        song.set_silence_cut(True)
        assert song.duration_frames == full, "an upper bound"
        cut = len(numpy.concatenate(list(song)))
        assert song.length_ms * 44100 // 1000 < cut < full - 44100
