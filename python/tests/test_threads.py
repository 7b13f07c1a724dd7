# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""Rendering releases the GIL: two songs render on two threads at once,
and give what they give one after the other."""
import threading
import time

import zpm

FRAMES = 12 * 44100


def _render(path):
    with zpm.Song(path) as song:
        start = time.perf_counter()
        samples = song.render(FRAMES)
        return samples, (start, time.perf_counter())


def test_two_threads_render_at_once_and_as_one_after_the_other(songs):
    paths = [songs["dense"], songs["demo"]]
    alone = [_render(p)[0] for p in paths]

    results = [None, None]
    barrier = threading.Barrier(2)

    def work(i):
        barrier.wait()
        results[i] = _render(paths[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (samples, _), expected in zip(results, alone):
        assert samples.tobytes() == expected.tobytes()
    (a0, a1), (b0, b1) = results[0][1], results[1][1]
    # Each render call began before the other one ended.
    assert a0 < b1 and b0 < a1, "the renders did not overlap: the GIL is held while rendering"


def test_one_song_shared_by_threads_takes_turns(songs):
    with zpm.Song(songs["demo"]) as song:
        counts = []

        def work():
            counts.append(sum(len(song.render(1000)) for _ in range(40)))

        threads = [threading.Thread(target=work) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert counts == [40000] * 3
        assert song.position_ms == 120000 * 1000 // 44100


def test_close_while_another_thread_renders(songs):
    song = zpm.Song(songs["dense"])
    errors = []

    def work():
        try:
            while len(song.render(4096)):
                pass
        except ValueError as error:
            errors.append(str(error))

    thread = threading.Thread(target=work)
    thread.start()
    time.sleep(0.05)
    song.close()
    thread.join()
    assert errors == ["the song is closed"]
