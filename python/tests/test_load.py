# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""Loading: files and bytes, damaged files, what a song holds."""
import json
import subprocess

import numpy
import pytest

import zpm
from conftest import CONVERT_OLDER


def _damaged(data):
    return {
        "truncated": data[: len(data) // 2],
        "not a song": b"x" * 100,
        "empty": b"",
    }


@pytest.mark.parametrize("damage", ["truncated", "not a song", "empty"])
def test_damaged_file_raises_load_error_with_the_library_reason(clib, songs, tmp_path, damage):
    path = tmp_path / ("%s.zpm" % damage.replace(" ", "-"))
    path.write_bytes(_damaged(songs["demo"].read_bytes())[damage])
    song, status, reason = clib.open(path)
    assert song is None and status in (zpm.NOT_LOADED, zpm.LOAD_FAULT)
    with pytest.raises(zpm.LoadError) as caught:
        zpm.Song(path)
    assert caught.value.status == status
    assert caught.value.reason == reason and reason
    assert str(path) in str(caught.value) and reason in str(caught.value)
    assert caught.value.path == str(path)
    assert isinstance(caught.value, ValueError)


def test_damage_statuses(songs, tmp_path):
    data = songs["demo"].read_bytes()
    with pytest.raises(zpm.LoadError) as caught:
        zpm.Song(data[: len(data) // 2])
    assert caught.value.status == zpm.LOAD_FAULT and caught.value.path is None
    with pytest.raises(zpm.LoadError) as caught:
        zpm.Song(tmp_path / "missing.zpm")
    assert caught.value.status == zpm.NOT_LOADED


@pytest.mark.parametrize("damage", ["truncated", "not a song"])
def test_damaged_bytes_give_the_library_reason(clib, songs, damage):
    data = _damaged(songs["demo"].read_bytes())[damage]
    song, status, reason = clib.open_memory(data)
    assert song is None
    with pytest.raises(zpm.LoadError) as caught:
        zpm.Song(data)
    assert (caught.value.status, str(caught.value)) == (status, reason)


@pytest.mark.parametrize("kind", ["bytes", "bytearray", "memoryview", "strided memoryview", "path str"])
def test_bytes_in_memory_render_as_the_file(songs, kind):
    data = songs["paper-boats"].read_bytes()
    source = {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "strided memoryview": memoryview(bytes(b for byte in data for b in (byte, 0)))[::2],
        "path str": str(songs["paper-boats"]),
    }[kind]
    with zpm.Song(songs["paper-boats"]) as from_file, zpm.Song(source) as song:
        assert song.length_ms == from_file.length_ms
        assert song.render(44100).tobytes() == from_file.render(44100).tobytes()


def test_bytes_are_copied_at_open(songs):
    data = bytearray(songs["demo"].read_bytes())
    song = zpm.Song(data)
    data[:] = b"\0" * len(data)
    expected = zpm.Song(songs["demo"]).render(20000)
    assert song.render(20000).tobytes() == expected.tobytes()


def test_older_module_is_converted_in_memory(clib, songs):
    with zpm.Song(songs["older"]) as song:
        assert song.converted_from == 3
        assert song.info["converted_from_version"] == 3
        got = song.render(44100)
    assert got.tobytes() == clib.render(songs["older"], frames=44100, flags=CONVERT_OLDER).tobytes()
    assert numpy.abs(got).max() > 0.01
    with zpm.Song(songs["demo"]) as song:
        assert song.converted_from is None and "converted_from_version" not in song.info


@pytest.mark.parametrize("name", ["demo", "paper-boats", "older"])
def test_info_is_zpmplay_info_json(zpmplay, songs, name):
    shown = json.loads(subprocess.run([zpmplay, "info", "--json", str(songs[name])], check=True,
                                      capture_output=True, text=True).stdout)
    with zpm.Song(songs[name]) as song:
        info = song.info
        texts = song.texts
    assert set(info) == set(shown)
    for key in shown:
        if key == "channels":
            continue
        assert info[key] == shown[key], key
    # Channels count from 1 here, as people read them.
    assert [c["channel"] for c in info["channels"]] == list(range(1, 17))
    strip = [{k: v for k, v in c.items() if k != "channel"} for c in info["channels"]]
    assert strip == [{k: v for k, v in c.items() if k != "channel"} for c in shown["channels"]]
    assert texts == {t["index"]: t["text"] for t in shown["speech_texts"]}
    if name == "paper-boats":
        assert texts, "the lyric song has texts"


def test_probe(songs):
    data = songs["demo"].read_bytes()
    assert zpm.probe(data[:12], len(data))
    assert zpm.probe(data)
    assert not zpm.probe(b"RIFF\0\0\0\0WAVEfmt ")
    assert not zpm.probe(b"")


def test_versions():
    assert zpm.__version__ == zpm.library_version()
    assert len(zpm.__version__.split(".")) == 3
