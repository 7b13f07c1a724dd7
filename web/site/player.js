// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The web player page: opens a song (file input, drop, or #url=song.zpm on
// this site), plays it through an AudioWorklet that runs the engine, and
// shows time, position and meters in the desktop player's look.
// window.zpmPlayer reports its state for tests and embedding pages.
import { createZpm, invalidArgument } from './zpm.js';

const SEEK_STEP_MS = 5000;
const VOLUME_STEP = 5;
const MIN_RATE = 44100;
const MAX_RATE = 96000;
const FALLBACK_RATE = 48000;
// Places of the meters over the skin: [left, top, width, height].
const MAIN_BARS = [  // left fan then right fan, as in the desktop player
    [[731, 100, 4, 30], [736, 90, 4, 50], [741, 80, 4, 70]],
    [[771, 80, 4, 70], [776, 90, 4, 50], [781, 100, 4, 30]],
];
const CHANNEL_BAR = { left: 406, top: 66, width: 11, height: 70, step: 15 };

const $ = (id) => document.getElementById(id);
const ui = {
    play: $('play'), pause: $('pause'), stop: $('stop'), file: $('file'),
    elapsed: $('elapsed'), total: $('total'), title: $('title'),
    markers: { play: $('marker-play'), pause: $('marker-pause'), stop: $('marker-stop') },
    position: $('position'), volume: $('volume'), message: $('message'), drop: $('drop-zone'),
    replay: $('replay'), replayMarker: $('replay-marker'),
};
const REPLAY_NOTICE_MS = 1500;

const zpmReady = window.zpmReady || (window.zpmReady = createZpm());

// What the page knows; the worklet's reports keep it current.
const player = {
    state: 'empty',
    positionMs: 0,
    lengthMs: 0,
    name: '',
    context: null,
    node: null,
    gain: null,
    loadId: 0,
    waiting: new Map(),  // load id -> { resolve, reject }
    seeking: false,
    replay: false,
    notice: '',
    noticeUntil: 0,
    levels: { main: [0, 0], channels: new Float32Array(32) },
};

function twoDigits(n) { return String(n).padStart(2, '0'); }
function minutesSeconds(ms) {
    const minutes = Math.floor(ms / 60000);
    return `${twoDigits(minutes)}:${twoDigits(Math.floor(ms / 1000) - 60 * minutes)}`;
}

function makeMeters() {
    const channels = $('channels');
    const main = $('main-meters');
    const bars = { channels: [], main: [[], []] };
    const place = (parent, [left, top, width, height]) => {
        const meter = document.createElement('div');
        meter.className = 'meter';
        Object.assign(meter.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
        const bar = document.createElement('div');
        bar.className = 'bar';
        meter.append(bar);
        parent.append(meter);
        return bar;
    };
    for (let c = 0; c < 16; ++c) {
        const { left, top, width, height, step } = CHANNEL_BAR;
        bars.channels.push(place(channels, [left + step * c, top, width, height]));
    }
    MAIN_BARS.forEach((side, s) => side.forEach((box) => bars.main[s].push(place(main, box))));
    return bars;
}
const bars = makeMeters();
ui.title.dataset.idle = ui.title.value;

// Meter values as the desktop player rounds them: 0..100.
function meterPercent(level) {
    const rounded = Math.round(level);
    return rounded > 0 ? Math.min(rounded, 100) : 0;
}

function drawMeters() {
    const playing = player.state === 'playing';
    const { main, channels } = player.levels;
    for (let s = 0; s < 2; ++s) {
        const height = `${playing ? meterPercent(main[s] * 100) : 0}%`;
        for (const bar of bars.main[s]) bar.style.height = height;
    }
    for (let c = 0; c < 16; ++c) {
        const value = playing ? meterPercent((channels[2 * c] + channels[2 * c + 1]) * 20) : 0;
        bars.channels[c].style.height = `${value}%`;
    }
}

function drawDisplay() {
    // The tail after the song's end plays on, but the display never passes
    // the total it shows.
    const shownMs = player.lengthMs > 0 ? Math.min(player.positionMs, player.lengthMs) : player.positionMs;
    ui.elapsed.value = minutesSeconds(shownMs);
    ui.total.value = `(${minutesSeconds(player.lengthMs)})`;
    if (!player.seeking) {
        ui.position.max = String(Math.floor(player.lengthMs / 1000));
        ui.position.value = String(Math.floor(shownMs / 1000));
    }
    const shown = { playing: 'play', paused: 'pause' }[player.state] || 'stop';
    for (const [name, marker] of Object.entries(ui.markers)) marker.hidden = name !== shown;
    document.body.dataset.state = player.state;
}

function drawTitle(now) {
    const text = now < player.noticeUntil ? player.notice : (player.name || ui.title.dataset.idle);
    if (ui.title.value !== text) ui.title.value = text;
}

function frame(now) {
    drawTitle(now);
    drawDisplay();
    drawMeters();
    requestAnimationFrame(frame);
}

function showFault(text) {
    ui.message.textContent = text;
    ui.title.classList.toggle('fault', Boolean(text));
}

// The audio graph, made on the first load or play. The context runs at the
// page's rate when the engine can render it, else at 48000 Hz, which the
// browser converts.
async function audio() {
    if (player.context) return player.context;
    let context = new AudioContext({ latencyHint: 'playback' });
    if (context.sampleRate < MIN_RATE || context.sampleRate > MAX_RATE) {
        await context.close();
        context = new AudioContext({ latencyHint: 'playback', sampleRate: FALLBACK_RATE });
    }
    // Compiled from the bytes rather than streamed, so that a server that
    // labels .wasm files with another type still serves a working page.
    const response = await fetch(new URL('zpm-engine.wasm', import.meta.url));
    if (!response.ok) throw new Error(`zpm-engine.wasm: HTTP ${response.status}`);
    const wasm = await WebAssembly.compile(await response.arrayBuffer());
    await context.audioWorklet.addModule(new URL('zpm-worklet.js', import.meta.url));
    const node = new AudioWorkletNode(context, 'zpm-player', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: { module: wasm },
    });
    const gain = new GainNode(context, { gain: Number(ui.volume.value) / 100 });
    node.connect(gain).connect(context.destination);
    node.port.onmessage = (event) => report(event.data);
    Object.assign(player, { context, node, gain });
    node.port.postMessage({ type: 'replay', on: player.replay });
    return context;
}

function report(message) {
    switch (message.type) {
    case 'status':
        player.state = message.state;
        player.positionMs = message.positionMs;
        if (message.main) player.levels = { main: message.main, channels: message.channels };
        break;
    case 'loaded':
    case 'error': {
        const waiter = player.waiting.get(message.id);
        player.waiting.delete(message.id);
        if (!waiter) break;
        if (message.type === 'loaded') waiter.resolve(message);
        else waiter.reject(Object.assign(new Error(message.message), { status: message.status }));
        break;
    }
    case 'failed':
        showFault(`The audio engine did not start: ${message.message}`);
        break;
    default:
        break;
    }
}

async function bytesOf(source) {
    if (source instanceof Blob) return new Uint8Array(await source.arrayBuffer());
    if (source instanceof ArrayBuffer) return new Uint8Array(source);
    if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    throw new TypeError('load: expected a File, Blob, ArrayBuffer or Uint8Array');
}

// Checks the song with the engine on this thread (so a damaged file's reason
// shows at once), then hands it to the audio thread.
async function load(source, name = source && source.name) {
    const bytes = await bytesOf(source);
    const label = name || 'song';
    const zpm = await zpmReady;
    try {
        zpm.openSong(bytes).close();
    } catch (error) {
        player.state = 'empty';
        Object.assign(player, { positionMs: 0, lengthMs: 0, name: label });
        if (player.node) player.node.port.postMessage({ type: 'close' });
        showFault(`${label}: ${error.message}`);
        throw error;
    }
    await audio();
    const id = ++player.loadId;
    const loaded = new Promise((resolve, reject) => player.waiting.set(id, { resolve, reject }));
    const copy = bytes.slice();
    player.node.port.postMessage({ type: 'load', id, bytes: copy.buffer, seed: 0 }, [copy.buffer]);
    const { lengthMs } = await loaded;
    Object.assign(player, { state: 'stopped', positionMs: 0, lengthMs, name: label });
    showFault('');
    return { lengthMs };
}

function send(type, extra = {}) {
    if (player.node) player.node.port.postMessage({ type, ...extra });
}

async function play() {
    if (player.state === 'empty') {
        ui.file.click();
        return;
    }
    const context = await audio();
    await context.resume();
    player.state = 'playing';
    send('play');
}

function pause() {
    if (player.state !== 'playing') return;
    player.state = 'paused';
    send('pause');
}

function stop() {
    if (player.state === 'empty') return;
    player.state = 'stopped';
    player.positionMs = 0;
    send('stop');
}

function seek(ms) {
    // NaN and Infinity have no place in the song; the position stays a number.
    if (!Number.isFinite(Number(ms))) throw invalidArgument(`seek: ${ms} is not a finite number of milliseconds`);
    if (player.state === 'empty') return;
    const target = Math.max(0, Math.min(player.lengthMs, Math.round(ms)));
    player.positionMs = target;
    send('seek', { ms: target });
}

function setVolume(percent) {
    const value = Math.max(0, Math.min(100, Math.round(percent)));
    ui.volume.value = String(value);
    if (player.gain) player.gain.gain.setTargetAtTime(value / 100, player.context.currentTime, 0.01);
}

// Replay: at its end the song starts again from the beginning.
function setReplay(on) {
    player.replay = Boolean(on);
    ui.replay.setAttribute('aria-pressed', String(player.replay));
    ui.replayMarker.hidden = !player.replay;
    if (player.replay) {
        player.notice = 'replay Song';
        player.noticeUntil = performance.now() + REPLAY_NOTICE_MS;
    } else {
        player.noticeUntil = 0;
    }
    send('replay', { on: player.replay });
}

function loadFromUser(file) {
    load(file).then(play, () => {});
}

ui.play.addEventListener('click', () => { play(); });
ui.pause.addEventListener('click', () => pause());
ui.replay.addEventListener('click', () => setReplay(!player.replay));
ui.stop.addEventListener('click', () => stop());
ui.file.addEventListener('change', () => {
    if (ui.file.files.length) loadFromUser(ui.file.files[0]);
    ui.file.value = '';
});
ui.volume.addEventListener('input', () => setVolume(Number(ui.volume.value)));
ui.position.addEventListener('input', () => { player.seeking = true; });
ui.position.addEventListener('change', () => {
    player.seeking = false;
    seek(Number(ui.position.value) * 1000);
});

for (const type of ['dragenter', 'dragover']) {
    ui.drop.addEventListener(type, (event) => {
        event.preventDefault();
        ui.drop.classList.add('dragging');
    });
}
ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('dragging'));
ui.drop.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.drop.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file) loadFromUser(file);
});

// One key map wherever the focus is: on the position or volume slider the
// arrows do what they do elsewhere (5 s, a volume step), not the slider's
// own one-unit step.
document.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    switch (event.key) {
    case ' ':
        if (event.target instanceof HTMLButtonElement) return;  // the button's own click
        event.preventDefault();
        if (player.state === 'playing') pause();
        else play();
        break;
    case 'ArrowLeft':
    case 'ArrowRight':
        event.preventDefault();
        seek(player.positionMs + (event.key === 'ArrowLeft' ? -SEEK_STEP_MS : SEEK_STEP_MS));
        break;
    case 'ArrowUp':
    case 'ArrowDown':
        event.preventDefault();
        setVolume(Number(ui.volume.value) + (event.key === 'ArrowUp' ? VOLUME_STEP : -VOLUME_STEP));
        break;
    default:
        break;
    }
});

// #url=song.zpm plays a song from this site (never from another).
async function loadFromAddress() {
    const match = /(?:^#|&)url=([^&]*)/.exec(window.location.hash);
    if (!match) return;
    const url = new URL(decodeURIComponent(match[1]), window.location.href);
    const name = decodeURIComponent(url.pathname.split('/').pop() || 'song');
    if (url.origin !== window.location.origin) {
        showFault(`${name}: only songs on this site can be opened by address`);
        return;
    }
    try {
        const response = await fetch(url);
        if (!response.ok) throw new Error(`cannot fetch it (HTTP ${response.status})`);
        await load(new Uint8Array(await response.arrayBuffer()), name);
    } catch (error) {
        if (!error.status) showFault(`${name}: ${error.message}`);
    }
}
window.addEventListener('hashchange', loadFromAddress);

window.zpmPlayer = {
    get state() { return player.state; },
    get positionMs() { return player.positionMs; },
    get lengthMs() { return player.lengthMs; },
    load: (bytesOrFile, name) => load(bytesOrFile, name),
    play,
    pause,
    stop,
    seek,
    get replay() { return player.replay; },
    set replay(on) { setReplay(on); },
};

// The skin is 849 pixels wide: on a narrower window (a phone) it is scaled
// down to fit, in whole device pixels where the screen has them to spare, and
// the page scrolls.
const SKIN_WIDTH = 849;
const SKIN_HEIGHT = 290;
const SKIN_MARGIN = 8;
function fitSkin() {
    const room = document.documentElement.clientWidth - 2 * SKIN_MARGIN;
    let scale = Math.min(1, room / SKIN_WIDTH);
    const ratio = window.devicePixelRatio || 1;
    // Crisp: each skin pixel as a whole number of device pixels, when that
    // keeps at least nine tenths of the width that fits.
    const whole = Math.floor(scale * ratio) / ratio;
    if (scale < 1 && whole >= 0.9 * scale) scale = whole;
    const skin = $('player');
    skin.style.transform = scale < 1 ? `scale(${scale})` : '';
    skin.parentElement.style.width = `${Math.round(SKIN_WIDTH * scale)}px`;
    skin.parentElement.style.height = `${Math.round(SKIN_HEIGHT * scale)}px`;
    document.body.dataset.skinScale = String(scale);
}
window.addEventListener('resize', fitSkin);
fitSkin();

requestAnimationFrame(frame);
loadFromAddress();
