// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The audio thread of the web player: the engine renders each 128-frame
// quantum as the AudioContext asks for it, so playback has no gaps and no
// buffer to under-run. The page sends commands through the port; the
// processor answers with the song's state, position and meter levels.
import { wrapEngine } from './zpm.js';
import createZpmEngine from './zpm-engine.js';

const STATUS_EVERY_QUANTA = 4;  // about 12 ms at 44100 Hz

// The engine's loader names its .wasm file with URL, which the audio
// worklet's scope lacks; here the module comes compiled, so a name will do.
if (typeof globalThis.URL === 'undefined') {
    globalThis.URL = class {
        constructor(path) { this.href = String(path); }
        toString() { return this.href; }
    };
}

class ZpmPlayerProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.zpm = null;
        this.song = null;
        this.state = 'empty';
        this.frames = new Float32Array(2 * 128);
        this.quanta = 0;
        this.pending = [];
        this.replay = false;
        const module = options.processorOptions.module;
        createZpmEngine({
            // The page compiled the module; a worklet cannot fetch it itself.
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
                return {};
            },
        }).then((engine) => {
            this.zpm = wrapEngine(engine);
            for (const message of this.pending) this.command(message);
            this.pending = [];
        }, (error) => this.port.postMessage({ type: 'failed', message: String(error) }));
        this.port.onmessage = (event) => {
            if (this.zpm) this.command(event.data);
            else this.pending.push(event.data);
        };
    }

    command(message) {
        switch (message.type) {
        case 'load': {
            if (this.song) this.song.close();
            this.song = null;
            this.state = 'empty';
            try {
                this.song = this.zpm.openSong(new Uint8Array(message.bytes), { sampleRate, seed: message.seed });
                this.song.setRepeat(this.replay ? -1 : 0);
                this.state = 'stopped';
                this.port.postMessage({ type: 'loaded', id: message.id, lengthMs: this.song.lengthMs });
            } catch (error) {
                this.port.postMessage({ type: 'error', id: message.id, message: error.message, status: error.status });
            }
            break;
        }
        case 'play':
            if (!this.song) break;
            if (this.state === 'ended') this.song.seek(0);
            this.state = 'playing';
            break;
        case 'pause':
            if (this.state === 'playing') this.state = 'paused';
            break;
        case 'stop':
            if (!this.song) break;
            this.song.seek(0);
            this.state = 'stopped';
            break;
        case 'replay':
            this.replay = Boolean(message.on);
            if (this.song) this.song.setRepeat(this.replay ? -1 : 0);
            break;
        case 'close':
            if (this.song) this.song.close();
            this.song = null;
            this.state = 'empty';
            break;
        case 'seek':
            if (!this.song) break;
            this.song.seek(Math.max(0, message.ms));
            if (this.state === 'ended') this.state = 'paused';
            break;
        default:
            break;
        }
        this.report();
    }

    report() {
        const message = { type: 'status', state: this.state, positionMs: 0, main: null, channels: null };
        if (this.song) {
            message.positionMs = this.song.positionMs;
            if (this.state === 'playing') {
                const levels = this.song.levels();
                message.main = levels.main;
                message.channels = levels.channels;
            }
        }
        this.port.postMessage(message);
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const left = out[0];
        const right = out[1] || out[0];
        if (this.state !== 'playing') return true;  // outputs stay silent
        const frames = left.length;
        if (this.frames.length !== 2 * frames) this.frames = new Float32Array(2 * frames);
        const k = this.song.renderInto(this.frames);
        for (let i = 0; i < k; ++i) {
            left[i] = this.frames[2 * i];
            right[i] = this.frames[2 * i + 1];
        }
        if (k < frames) {
            this.state = 'ended';
            this.report();
        } else if (++this.quanta % STATUS_EVERY_QUANTA === 0) {
            this.report();
        }
        return true;
    }
}

registerProcessor('zpm-player', ZpmPlayerProcessor);
