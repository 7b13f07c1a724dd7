// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The ZPM engine for web pages: the same engine and C API as the native
// library, compiled to WebAssembly.
//
//   import { createZpm } from './zpm.js';      // or: const zpm = await window.zpmReady;
//   const zpm = await createZpm();
//   const song = zpm.openSong(bytes, { sampleRate: 48000 });
//   const frames = song.render(4096);          // Float32Array, interleaved stereo
//   song.close();
import createZpmEngine from './zpm-engine.js';

const STATUS_NAMES = ['ok', 'not_loaded', 'load_fault', 'invalid_argument', 'out_of_memory'];
const REASON_BYTES = 512;
const CHANNELS = 16;

function statusError(engine, status, reason) {
    const error = new Error(reason || engine.UTF8ToString(engine._zpm_status_text(status)));
    error.status = STATUS_NAMES[status] || 'invalid_argument';
    return error;
}

export function invalidArgument(message) {
    const error = new Error(message);
    error.status = 'invalid_argument';
    return error;
}

// A whole number the engine's int32 parameters can take. NaN, Infinity and
// numbers beyond 32 bits would reach the engine converted (NaN as 0, large
// numbers wrapped) and be taken for another value.
function int32(value, what, low = -0x80000000, high = 0x7fffffff) {
    const n = Math.trunc(Number(value));
    if (!Number.isFinite(n) || n < low || n > high) throw invalidArgument(`${what}: ${value} is not a number in ${low}..${high}`);
    return n;
}

function toBytes(bytes) {
    if (bytes instanceof Uint8Array) return bytes;
    if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    throw new TypeError('openSong: bytes must be a Uint8Array or an ArrayBuffer');
}

// One open song. Its memory lives in the engine until close().
class Song {
    #engine;
    #handle;
    #buffer = 0;       // render scratch in the engine's memory
    #bufferFrames = 0;
    #levels = 0;       // 2 main + 32 channel floats

    constructor(engine, handle) {
        this.#engine = engine;
        this.#handle = handle;
    }

    #open() {
        if (!this.#handle) throw new Error('the song is closed');
        return this.#handle;
    }

    #check(status) {
        if (status !== 0) throw statusError(this.#engine, status, '');
    }

    /** Length from the start to the last event, in milliseconds. */
    get lengthMs() { return this.#engine._zpm_song_length_ms(this.#open()); }
    /** Position of the next frame to render, in milliseconds. */
    get positionMs() { return this.#engine._zpm_song_position_ms(this.#open()); }

    /** Renders up to `frames` frames: 2·k interleaved values, k < frames only at the end. */
    render(frames) {
        const out = new Float32Array(2 * this.#frameCount(frames));
        const k = this.renderInto(out);
        return k * 2 === out.length ? out : out.slice(0, 2 * k);
    }

    /** Renders into `out` (interleaved stereo, out.length / 2 frames); returns the frames written. */
    renderInto(out) {
        const engine = this.#engine;
        const frames = out.length >> 1;
        if (frames > this.#bufferFrames) {
            const pointer = engine._malloc(8 * frames);
            if (!pointer) throw statusError(engine, 4, 'out of memory');
            engine._free(this.#buffer);
            this.#buffer = pointer;
            this.#bufferFrames = frames;
        }
        const k = engine._zpm_song_render_f32(this.#open(), this.#buffer, frames) >>> 0;
        const start = this.#buffer >> 2;
        out.set(engine.HEAPF32.subarray(start, start + 2 * k));
        return k;
    }

    /** Renders from `ms` next. */
    seek(ms) { this.#check(this.#engine._zpm_song_seek_ms(this.#open(), int32(ms, 'seek'))); }
    /** Passes after the first: 0 none (default), n more, -1 forever. */
    setRepeat(count) { this.#check(this.#engine._zpm_song_set_repeat(this.#open(), int32(count, 'setRepeat'))); }
    /** Milliseconds rendered after the end for releases and effects (default 3000). */
    setTailMs(ms) { this.#check(this.#engine._zpm_song_set_tail_ms(this.#open(), int32(ms, 'setTailMs'))); }
    /** Mutes or sounds channel 0..15 (new notes only). */
    setChannelMute(channel, muted) {
        this.#check(this.#engine._zpm_song_set_channel_mute(this.#open(), int32(channel, 'setChannelMute'), muted ? 1 : 0));
    }

    /** Meter levels of the latest render: { main: [l, r], channels: Float32Array(32), l/r per channel }. */
    levels() {
        const engine = this.#engine;
        const handle = this.#open();
        if (!this.#levels) this.#levels = engine._malloc(4 * (2 + 2 * CHANNELS));
        this.#check(engine._zpm_song_levels(handle, this.#levels, this.#levels + 8));
        const all = engine.HEAPF32.slice(this.#levels >> 2, (this.#levels >> 2) + 2 + 2 * CHANNELS);
        return { main: [all[0], all[1]], channels: all.subarray(2) };
    }

    /** Frees the song; later calls but close() throw. */
    close() {
        if (!this.#handle) return;
        this.#engine._zpm_song_close(this.#handle);
        this.#engine._free(this.#buffer);
        this.#engine._free(this.#levels);
        this.#handle = this.#buffer = this.#levels = this.#bufferFrames = 0;
    }

    #frameCount(frames) {
        const n = Math.floor(Number(frames));
        if (!(n >= 0) || n > 0x1000000) throw new RangeError('render: frames must be 0..16777216');
        return n;
    }
}

/** The engine object over an instantiated Emscripten module. */
export function wrapEngine(engine) {
    return {
        version: engine.UTF8ToString(engine._zpm_version()),
        openSong(bytes, { sampleRate = 44100, seed = 0 } = {}) {
            const data = toBytes(bytes);
            const rate = int32(sampleRate, 'openSong: sampleRate');
            const start = int32(seed, 'openSong: seed', 0, 0xffffffff);
            const scratch = engine._malloc(4 + REASON_BYTES);
            const copy = engine._malloc(Math.max(1, data.length));
            if (!scratch || !copy) {
                engine._free(scratch);
                engine._free(copy);
                throw statusError(engine, 4, 'out of memory');
            }
            engine.HEAPU8.set(data, copy);
            const handle = engine._zpm_song_open_memory(copy, data.length, rate, start >>> 0,
                                                        scratch, scratch + 4, REASON_BYTES);
            engine._free(copy);
            const status = engine.HEAP32[scratch >> 2];
            const reason = engine.UTF8ToString(scratch + 4);
            engine._free(scratch);
            if (!handle) throw statusError(engine, status, reason);
            return new Song(engine, handle);
        },
    };
}

/** Loads the engine; options go to the Emscripten factory (e.g. instantiateWasm). */
export async function createZpm(options = {}) {
    return wrapEngine(await createZpmEngine(options));
}

if (typeof window !== 'undefined' && !window.zpmReady) window.zpmReady = createZpm();
