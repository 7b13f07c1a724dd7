# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

"""ZPM songs rendered into numpy arrays.

A ZPM file holds a whole piece of music for a built-in software
synthesizer. This package loads it and renders it as stereo frames, the
same samples, bit for bit, as libzpm's ``zpm_song_render_f32`` and
``zpmplay render`` give for the same song, rate and seed::

    import zpm
    with zpm.Song("song.zpm") as song:
        print(song.length_ms, song.info["notes"])
        audio = song.render(44100)          # the first second, float32 (44100, 2)
    whole = zpm.render("song.zpm")          # the whole song as one array

Samples are float32 at full scale +-1.0 (or int16 with ``render_s16``),
interleaved stereo: an array of shape ``(frames, 2)``, left in column 0.

Channels are numbered 1 to 16, as zpmplay's mute keys, its stem files and
its display number them (``Song.mute(10)`` mutes the drums of a General
MIDI song); ``Song.info["channels"][c - 1]`` describes channel ``c``.

Rendering releases the GIL: different songs render on different threads at
once. A song may be shared between threads; its calls then take turns.

Errors: a song that cannot be loaded raises ``LoadError`` (a
``ValueError``) with the library's reason and ``.status`` (``NOT_LOADED``
or ``LOAD_FAULT``); bad arguments raise ``ValueError`` or ``TypeError``; a
closed song raises ``ValueError``.
"""
import operator
import os
from typing import Any, Dict, Iterable, Iterator, Optional, Tuple, Union

import numpy

from . import _zpm

__all__ = [
    "Song",
    "LoadError",
    "render",
    "probe",
    "library_version",
    "NOT_LOADED",
    "LOAD_FAULT",
    "CHANNELS",
    "MIN_RATE",
    "MAX_RATE",
    "DEFAULT_BLOCK",
]

__version__ = _zpm.version()

#: The song could not be read: missing, unreadable, empty, over a size limit.
NOT_LOADED = _zpm.NOT_LOADED
#: The file does not hold what it declares (damaged, or not a song).
LOAD_FAULT = _zpm.LOAD_FAULT
#: Channels of a song, numbered 1..CHANNELS here.
CHANNELS = _zpm.CHANNELS
#: Sample rates a song renders at.
MIN_RATE = 44100
MAX_RATE = 96000
#: Frames per block when a song is iterated.
DEFAULT_BLOCK = 4096

_INT32_MAX = 2**31 - 1
_UINT32_MAX = 2**32 - 1
_INT64_MAX = 2**63 - 1

Source = Union[str, os.PathLike, bytes, bytearray, memoryview]


class LoadError(ValueError):
    """A song that could not be loaded.

    ``str(error)`` is the library's reason (naming the file for a path);
    ``.status`` is ``NOT_LOADED`` or ``LOAD_FAULT``; ``.reason`` is the
    library's reason alone; ``.path`` the file (``None`` for bytes).
    """

    def __init__(self, status: int, reason: str, path: Optional[str] = None) -> None:
        message = reason
        if path is not None and path not in reason:
            message = "%s: %s" % (path, reason)
        super().__init__(message)
        self.status = status
        self.reason = reason
        self.path = path


def library_version() -> str:
    """The version of the libzpm sources built into this package."""
    return _zpm.version()


def _int(value: Any, name: str, low: int, high: int) -> int:
    """value as an int within low..high; TypeError or ValueError otherwise."""
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    if not low <= number <= high:
        raise ValueError("%s must be within %d..%d, not %d" % (name, low, high, number))
    return number


def _text(raw: bytes) -> str:
    """A song's 8-bit text: UTF-8 when it is valid UTF-8, else Latin-1
    (every byte one character, so nothing is lost)."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _mm_ss(ms: int) -> str:
    seconds = ms // 1000
    return "%d:%02d" % (seconds // 60, seconds % 60)


def _check(status: int, what: str) -> None:
    if status == _zpm.OUT_OF_MEMORY:
        raise MemoryError("%s: %s" % (what, _zpm.status_text(status)))
    if status != _zpm.OK:
        raise ValueError("%s: %s" % (what, _zpm.status_text(status)))


class Song:
    """A loaded ZPM song, ready to render from its start.

    ``Song(source, rate=44100, seed=0)``: ``source`` is a file name (``str``
    or ``os.PathLike``) or the song's bytes (``bytes``, ``bytearray``,
    ``memoryview``; copied, so the caller may change them afterwards).
    Modules written for older versions of the sound bank are converted in
    memory, as zpmplay does (``.converted_from`` tells the version).
    ``rate`` is 44100..96000 frames per second; ``seed`` (0..2**32-1)
    starts the LFOs' sample-and-hold counter, so that renders are
    reproducible.

    Raises ``LoadError`` when the song cannot be loaded. Use it as a context
    manager, or call ``close()``; every use of a closed song raises
    ``ValueError``. Iterating a song yields its blocks of ``DEFAULT_BLOCK``
    frames (float32) until the end.
    """

    def __init__(self, source: Source, rate: int = 44100, seed: int = 0) -> None:
        self._song: Any = None
        rate = _int(rate, "rate", MIN_RATE, MAX_RATE)
        seed = _int(seed, "seed", 0, _UINT32_MAX)
        flags = _zpm.OPEN_CONVERT_OLDER
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = memoryview(source)
            if not data.c_contiguous:
                data = memoryview(data.tobytes())
            self.path: Optional[str] = None
            song, status, reason = _zpm.open_memory(data, rate, seed, flags)
        elif isinstance(source, (str, os.PathLike)):
            name = os.fspath(source)
            self.path = os.fsdecode(name)
            song, status, reason = _zpm.open_file(os.fsencode(name), rate, seed, flags)
        else:
            raise TypeError("a song's source is a file name or bytes, not %s" % type(source).__name__)
        if song is None:
            text = reason.decode("utf-8", "replace")
            if status == _zpm.INVALID_ARGUMENT:
                raise ValueError(text)
            if status == _zpm.OUT_OF_MEMORY:
                raise MemoryError(text)
            raise LoadError(status, text, self.path)
        self._song = song
        self.rate: int = rate
        self.seed: int = seed

    # -- life ---------------------------------------------------------------

    def close(self) -> None:
        """Frees the song; closing twice is allowed."""
        if self._song is not None:
            self._song.close()

    @property
    def closed(self) -> bool:
        """True once the song is closed."""
        return self._song is None or self._song.closed

    def __enter__(self) -> "Song":
        self._handle()
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        where = repr(self.path) if self.path is not None else "<bytes>"
        state = "closed" if self.closed else "%d ms" % self.length_ms
        return "<zpm.Song %s, %d Hz, %s>" % (where, self.rate, state)

    def _handle(self) -> Any:
        if self._song is None or self._song.closed:
            raise ValueError("the song is closed")
        return self._song

    # -- what it holds -------------------------------------------------------

    @property
    def length_ms(self) -> int:
        """Length from the start to the last event, in milliseconds."""
        return self._handle().length_ms()

    @property
    def position_ms(self) -> int:
        """Position of the next frame to render within the current pass."""
        return self._handle().position_ms()

    @property
    def converted_from(self) -> Optional[int]:
        """The older sound-bank version the module was converted from, in
        memory, when it was written for one; else ``None``."""
        raw = self._handle().info()
        return raw["converted_from"] if raw["converted"] else None

    @property
    def texts(self) -> Dict[int, str]:
        """The speech texts (sung on channel 16) by slot 0..255.

        Texts are stored as 8-bit text of no declared encoding: decoded as
        UTF-8 when they are valid UTF-8, else as Latin-1."""
        handle = self._handle()
        found = {}
        for index in range(_zpm.TEXT_SLOTS):
            raw = handle.text(index)
            if raw is not None:
                found[index] = _text(raw)
        return found

    @property
    def info(self) -> Dict[str, Any]:
        """What the song holds, as ``zpmplay info --json`` shows it:

        ``file`` (``None`` for bytes), ``result``, ``length_ms``, ``length``
        ("m:ss"), ``time_division`` (ticks per quarter), ``max_time`` (the
        last tick), ``tempo_events``, ``patch_count``, ``notes`` (notes
        struck), ``channels`` (16 dicts: ``channel`` 1..16, ``notes``,
        ``note_events``, ``programs``, ``controllers``, ``bends``),
        ``speech_texts`` (dicts of ``index`` and ``text``), and
        ``converted_from_version`` when an older module was converted."""
        raw = self._handle().info()
        info: Dict[str, Any] = {
            "file": self.path,
            "result": "loaded",
            "length_ms": raw["length_ms"],
        }
        if raw["converted"]:
            info["converted_from_version"] = raw["converted_from"]
        info.update(
            length=_mm_ss(raw["length_ms"]),
            time_division=raw["time_division"],
            max_time=raw["max_time"],
            tempo_events=raw["tempo_events"],
            patch_count=raw["patch_count"],
            notes=raw["struck_notes"],
            channels=[
                {
                    "channel": c + 1,
                    "notes": raw["channel_struck"][c],
                    "note_events": raw["channel_notes"][c],
                    "programs": raw["channel_programs"][c],
                    "controllers": raw["channel_controllers"][c],
                    "bends": raw["channel_bends"][c],
                }
                for c in range(_zpm.CHANNELS)
            ],
            speech_texts=[{"index": i, "text": t} for i, t in self.texts.items()],
        )
        return info

    # -- rendering -------------------------------------------------------------

    def render(self, frames: int) -> numpy.ndarray:
        """The next ``frames`` stereo frames as float32, shape ``(n, 2)``.

        ``n < frames`` only at the end of the song (its repeats and its
        tail); then empty arrays. The GIL is released while it renders."""
        frames = _int(frames, "frames", 0, 2**62)
        out = numpy.empty((frames, 2), dtype=numpy.float32)
        return self._trim(out, self._handle().render_f32(out))

    def render_s16(self, frames: int) -> numpy.ndarray:
        """As ``render``, as 16-bit integers (int16, shape ``(n, 2)``), the
        samples ``zpmplay render --format s16`` writes."""
        frames = _int(frames, "frames", 0, 2**62)
        out = numpy.empty((frames, 2), dtype=numpy.int16)
        return self._trim(out, self._handle().render_s16(out))

    def render_into(self, out: numpy.ndarray) -> int:
        """Renders into ``out`` (a C-contiguous float32 or int16 array of
        shape ``(frames, 2)``, as a game's audio callback keeps one) and
        returns the frames written."""
        if not isinstance(out, numpy.ndarray):
            raise TypeError("out must be a numpy array, not %s" % type(out).__name__)
        if out.ndim != 2 or out.shape[1] != 2:
            raise ValueError("out must have the shape (frames, 2), not %s" % (out.shape,))
        if not out.flags.writeable:
            raise ValueError("out is read-only")
        if out.dtype == numpy.float32:
            return self._handle().render_f32(out)
        if out.dtype == numpy.int16:
            return self._handle().render_s16(out)
        raise TypeError("out must hold float32 or int16, not %s" % out.dtype)

    @staticmethod
    def _trim(out: numpy.ndarray, n: int) -> numpy.ndarray:
        if n == len(out):
            return out
        return out[:n].copy()

    def blocks(self, frames: int = DEFAULT_BLOCK) -> Iterator[numpy.ndarray]:
        """Yields the rest of the song in float32 blocks of ``frames``
        frames (the last one shorter)."""
        frames = _int(frames, "frames", 1, 2**62)
        while True:
            block = self.render(frames)
            if len(block):
                yield block
            if len(block) < frames:
                return

    def __iter__(self) -> Iterator[numpy.ndarray]:
        self._handle()
        return self.blocks()

    # -- where and how -----------------------------------------------------------

    def seek_ms(self, ms: int) -> None:
        """Renders from ``ms`` of the song's output next: anywhere in any
        pass (``set_repeat``) or in the tail. Within the first pass, the
        same frames as a render started there (``zpmplay render
        --start``); a later pass or the tail is reached by rendering up to
        there (without the GIL), so that the frames are exactly those of an
        uninterrupted render. Past the end nothing is left to render."""
        ms = _int(ms, "ms", 0, _INT64_MAX)
        _check(self._handle().seek_time_ms(ms), "seek_ms")

    def seek_frames(self, frame: int) -> None:
        """As ``seek_ms``, to a frame of the song's output."""
        frame = _int(frame, "frame", 0, _INT64_MAX)
        _check(self._handle().seek_frames(frame), "seek_frames")

    @property
    def tell_frames(self) -> int:
        """The frame of the song's output that the next render writes:
        counted from the start of the first pass, across passes and into
        the tail (``position_ms`` is the place within the current pass)."""
        return self._handle().tell_frames()

    @property
    def duration_frames(self) -> Optional[int]:
        """The frames a render from the start writes in all: every pass
        and the tail, for the current repeat count and tail; ``None`` when
        it never ends (``set_repeat(-1)``). With the silence cut on, an
        upper bound."""
        frames = self._handle().duration_frames()
        return None if frames < 0 else frames

    @property
    def duration_ms(self) -> Optional[int]:
        """``duration_frames`` in milliseconds (rounded to the nearest)."""
        ms = self._handle().duration_ms()
        return None if ms < 0 else ms

    def set_silence_cut(self, on: bool = True) -> None:
        """Ends the tail early once the output has stayed silent (below
        -90 dBFS) for 500 ms after the song's last event, as live playback
        does. Off by default."""
        _check(self._handle().set_silence_cut(bool(on)), "set_silence_cut")

    def set_repeat(self, count: int) -> None:
        """Passes after the current one: 0 none (the default), n more, -1
        forever. The tail follows the last pass."""
        count = _int(count, "count", -1, _INT32_MAX)
        _check(self._handle().set_repeat(count), "set_repeat")

    def set_tail_ms(self, ms: int) -> None:
        """Milliseconds rendered after the last pass, for releases and
        effects to fade (default 3000)."""
        ms = _int(ms, "ms", 0, _INT32_MAX)
        _check(self._handle().set_tail_ms(ms), "set_tail_ms")

    def mute(self, channel: int, on: bool = True) -> None:
        """Mutes (``on=True``) or sounds channel 1..16. A muted channel
        starts no new notes, so muting all channels but one gives that
        channel's part (a stem)."""
        channel = _int(channel, "channel", 1, _zpm.CHANNELS)
        _check(self._handle().set_channel_mute(channel - 1, bool(on)), "mute")

    def set_threads(self, threads: int) -> None:
        """Worker threads the engine may use for this song (1, the default,
        renders on the calling thread only; at most 256); the engine uses
        them only while they render faster. The samples are the same for
        every count."""
        threads = _int(threads, "threads", 1, _zpm.MAX_THREADS)
        _check(self._handle().set_threads(threads), "set_threads")

    def levels(self) -> Tuple[Tuple[float, float], numpy.ndarray]:
        """Meter levels of what was rendered last: the mix's (left, right)
        and an array of shape (16, 2), row ``c - 1`` for channel ``c``."""
        main, channels = self._handle().levels()
        return (main[0], main[1]), numpy.array(channels, dtype=numpy.float32).reshape(_zpm.CHANNELS, 2)


def render(
    source: Source,
    *,
    rate: int = 44100,
    seed: int = 0,
    start_ms: int = 0,
    repeat: int = 0,
    tail_ms: int = 3000,
    mute: Iterable[int] = (),
    dtype: Any = numpy.float32,
) -> numpy.ndarray:
    """The whole song (from ``start_ms``, with ``repeat`` more passes and
    ``tail_ms`` of tail; channels in ``mute`` silent) as one array of shape
    ``(frames, 2)``, float32 or, with ``dtype=numpy.int16``, int16."""
    kind = numpy.dtype(dtype)
    if kind not in (numpy.dtype(numpy.float32), numpy.dtype(numpy.int16)):
        raise TypeError("dtype must be float32 or int16, not %s" % kind)
    if repeat == -1:
        raise ValueError("repeat=-1 never ends: render a Song in blocks instead")
    with Song(source, rate=rate, seed=seed) as song:
        song.set_repeat(repeat)
        song.set_tail_ms(tail_ms)
        for channel in mute:
            song.mute(channel)
        if start_ms:
            song.seek_ms(start_ms)
        # The duration is exact (no silence cut): one array, one call.
        out = numpy.empty((max(song.duration_frames - song.tell_frames, 0), 2), dtype=kind)
        n = song.render_into(out)
        return out if n == len(out) else out[:n].copy()


def probe(head: Union[bytes, bytearray, memoryview], file_size: int = 0) -> bool:
    """True when ``head`` (the first bytes of a file, at least 12) looks
    like the start of a song; ``file_size`` is the whole file's size, or 0
    when unknown. Only opening the song is sure."""
    if not isinstance(head, (bytes, bytearray, memoryview)):
        raise TypeError("head must be bytes, not %s" % type(head).__name__)
    file_size = _int(file_size, "file_size", 0, 2**64 - 1)
    data = memoryview(head)
    if not data.c_contiguous:
        data = memoryview(data.tobytes())
    return _zpm.probe(data, file_size)
