"""Seeking renders what a render started there renders."""
import pytest

import zpm

SECONDS = 2


@pytest.mark.parametrize("where", ["start", 1234, 30000, "end", "past the end"])
def test_seek_renders_as_a_render_started_there(clib, songs, where):
    with zpm.Song(songs["demo"]) as song:
        length = song.length_ms
        ms = {"start": 0, "end": length, "past the end": length + 1000}.get(where, where)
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


def test_repeat_plays_the_song_again(clib, songs):
    with zpm.Song(songs["demo"]) as song:
        song.seek_ms(song.length_ms - 1000)
        song.set_repeat(1)
        song.set_tail_ms(0)
        song.render(2 * 44100)  # over the end into the second pass
        assert 0 < song.position_ms < 2000
