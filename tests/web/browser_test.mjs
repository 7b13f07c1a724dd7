// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Browser tests of the web player: headless Chromium, driven by
// puppeteer-core, loads the built site from a local server and checks the
// engine API against the native renderer and the page's controls.
//
// Usage: node browser_test.mjs --site DIR --modules DIR --zpmplay PROGRAM --examples DIR
//                               --chromium PROGRAM [--only TEST] [--screenshot PNG]
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) => {
    if (arg.startsWith('--')) pairs.push([arg.slice(2), all[i + 1]]);
    return pairs;
}, []));
for (const name of ['site', 'modules', 'zpmplay', 'examples', 'chromium']) {
    if (!args[name]) {
        console.error(`browser_test: --${name} is required`);
        process.exit(2);
    }
}
const site = resolve(args.site);
const examples = resolve(args.examples);
const puppeteer = createRequire(join(resolve(args.modules), 'package.json'))('puppeteer-core');

const work = mkdtempSync(join(tmpdir(), 'zpm-web-test-'));

// ---------------------------------------------------------------------------
// Fixtures: songs, damaged songs and the native renders to compare with.

const damaged = {
    'empty.zpm': new Uint8Array(0),
    'cut.zpm': readFileSync(join(examples, 'demo.zpm')).subarray(0, 600),
};
for (const [name, bytes] of Object.entries(damaged)) writeFileSync(join(work, name), bytes);

function native(argv) {
    const run = spawnSync(args.zpmplay, argv, { encoding: 'utf8' });
    return { status: run.status, stderr: run.stderr.trim() };
}

// The samples of `zpmplay render --format f32`: the data chunk of its WAV.
function nativeRender(song, seconds = null, rate = 44100, seed = 0) {
    const wav = join(work, `${song}.wav`);
    const limit = seconds === null ? [] : ['--seconds', String(seconds)];
    const run = native(['render', join(examples, `${song}.zpm`), '-o', wav, '--format', 'f32', ...limit,
                        '--rate', String(rate), '--seed', String(seed)]);
    if (run.status !== 0) throw new Error(`zpmplay render ${song}: ${run.stderr}`);
    const bytes = readFileSync(wav);
    for (let at = 12; at + 8 <= bytes.length;) {
        const id = bytes.toString('latin1', at, at + 4);
        const size = bytes.readUInt32LE(at + 4);
        if (id === 'data') return bytes.subarray(at + 8, at + 8 + size);
        at += 8 + size + (size & 1);
    }
    throw new Error(`${wav}: no data chunk`);
}

// ---------------------------------------------------------------------------
// A static server for the site and the test songs; everything else is 404.

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.png': 'image/png', '.jpg': 'image/jpeg', '.ttf': 'font/ttf', '.zpm': 'application/octet-stream',
                '.txt': 'text/plain' };

function serve(request, response) {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let root = site;
    let relative = path;
    if (path.startsWith('/songs/')) {
        relative = path.slice('/songs'.length);
        root = existsSync(join(work, relative)) ? work : examples;
    }
    const file = normalize(join(root, relative === '/' ? 'index.html' : relative));
    if (!file.startsWith(root + sep) || !existsSync(file)) {
        response.writeHead(404).end();
        return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
}

// ---------------------------------------------------------------------------
// The tests, each with a fresh page.

const pollMs = 50;
async function waitFor(page, predicate, arg, timeout = 20000) {
    try {
        await page.waitForFunction(predicate, { timeout, polling: pollMs }, arg);
    } catch (error) {
        const now = await page.evaluate(() => JSON.stringify(window.zpmPlayer && {
            state: window.zpmPlayer.state, positionMs: window.zpmPlayer.positionMs }));
        throw new Error(`${error.message}: waiting for ${predicate} (player: ${now})`);
    }
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const tests = {
    async api_version_and_bad_arguments(page) {
        const result = await page.evaluate(async () => {
            const zpm = await window.zpmReady;
            const bytes = new Uint8Array(await (await fetch('songs/demo.zpm')).arrayBuffer());
            const outcome = (f) => { try { f(); return 'ok'; } catch (e) { return `${e.status}: ${e.message}`; } };
            const song = zpm.openSong(bytes);
            const closed = (song.close(), outcome(() => song.render(16)));
            return {
                version: zpm.version,
                rate: outcome(() => zpm.openSong(bytes, { sampleRate: 22050 })),
                seek: outcome(() => { const s = zpm.openSong(bytes); try { s.seek(-1); } finally { s.close(); } }),
                closed,
                // Numbers that are not finite or do not fit in 32 bits are refused, never converted
                // into another value, and the song stays where it was.
                notNumbers: [
                    ['seek(NaN)', (s) => s.seek(NaN)], ['seek(Infinity)', (s) => s.seek(Infinity)],
                    ['seek(2 ** 32)', (s) => s.seek(2 ** 32)], ['setRepeat(NaN)', (s) => s.setRepeat(NaN)],
                    ['setRepeat(-Infinity)', (s) => s.setRepeat(-Infinity)], ['setTailMs(NaN)', (s) => s.setTailMs(NaN)],
                    ['setChannelMute(NaN)', (s) => s.setChannelMute(NaN, true)],
                    ['openSong({sampleRate: NaN})', () => zpm.openSong(bytes, { sampleRate: NaN }).close()],
                    ['openSong({seed: Infinity})', () => zpm.openSong(bytes, { seed: Infinity }).close()],
                ].map(([name, f]) => {
                    const s = zpm.openSong(bytes);
                    s.seek(5000);
                    const before = s.positionMs;
                    const got = outcome(() => f(s));
                    const after = s.positionMs;
                    s.close();
                    return { name, got, moved: after !== before };
                }),
            };
        });
        for (const { name, got, moved } of result.notNumbers) {
            check(got.startsWith('invalid_argument: ') && !/sample rate 0/.test(got), `${name}: ${got}`);
            check(!moved, `${name} moved the song`);
        }
        check(/^\d+\.\d+\.\d+/.test(result.version), `version "${result.version}"`);
        check(result.rate.startsWith('invalid_argument: '), `22050 Hz: ${result.rate}`);
        check(result.seek.startsWith('invalid_argument'), `seek(-1): ${result.seek}`);
        check(/closed/.test(result.closed), `render after close: ${result.closed}`);
    },

    async render_equals_native(page) {
        // Whole songs cost time in a slow browser: one is played to its end,
        // the others for their first seconds, which already hold every
        // instrument and effect they use.
        const cases = [
            { song: 'paper-boats', seconds: null, block: 4096 },
            { song: 'demo', seconds: 20, block: 1000 },  // blocks off the 128-frame grid
            { song: 'dense', seconds: 15, block: 4096 },
            { song: 'demo', seconds: 4, block: 4096, rate: 96000, seed: 7 },
        ];
        for (const { song, seconds, block, rate = 44100, seed = 0 } of cases) {
            const reference = nativeRender(song, seconds, rate, seed);
            const limit = seconds === null ? Infinity : seconds * rate;
            const got = await page.evaluate(async (url, block, limit, sampleRate, seed) => {
                const zpm = await window.zpmReady;
                const s = zpm.openSong(new Uint8Array(await (await fetch(url)).arrayBuffer()), { sampleRate, seed });
                const parts = [];
                let frames = 0;
                let short = 0;
                while (frames < limit) {
                    const want = Math.min(block, limit - frames);
                    const out = s.render(want);
                    parts.push(out);
                    frames += out.length / 2;
                    if (out.length < 2 * want) {
                        short = out.length / 2;
                        break;
                    }
                }
                const after = frames < limit ? s.render(block).length : -1;
                s.close();
                const all = new Uint8Array(frames * 8);
                let at = 0;
                for (const part of parts) {
                    all.set(new Uint8Array(part.buffer, part.byteOffset, part.byteLength), at);
                    at += part.byteLength;
                }
                const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', all));
                return { frames, short, after, sha: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
            }, `songs/${song}.zpm`, block, limit, rate, seed);
            const sha = createHash('sha256').update(reference).digest('hex');
            check(got.frames === reference.length / 8, `${song}: ${got.frames} frames, native ${reference.length / 8}`);
            check(got.sha === sha, `${song}: samples differ from the native render`);
            if (seconds === null) check(got.short < block && got.after === 0, `${song}: the end (${got.short}, then ${got.after})`);
        }
    },

    async seek_equals_native_start(page) {
        const start = native(['render', join(examples, 'paper-boats.zpm'), '-o', join(work, 'start.wav'),
                              '--format', 'f32', '--start', '20000', '--seconds', '2']);
        check(start.status === 0, `zpmplay render --start: ${start.stderr}`);
        const wav = readFileSync(join(work, 'start.wav'));
        const expected = wav.subarray(wav.length - 2 * 44100 * 8);
        const got = await page.evaluate(async () => {
            const zpm = await window.zpmReady;
            const s = zpm.openSong(new Uint8Array(await (await fetch('songs/paper-boats.zpm')).arrayBuffer()));
            s.render(5000);
            s.seek(20000);
            const position = s.positionMs;
            const out = s.render(2 * 44100);
            s.close();
            return { position, bytes: Array.from(new Uint8Array(out.buffer)) };
        });
        check(Math.abs(got.position - 20000) < 500, `position after seek(20000): ${got.position}`);
        check(Buffer.from(got.bytes).equals(expected), 'samples after seek(20000) differ from zpmplay render --start 20000');
    },

    async damaged_file_throws_with_status_and_reason(page) {
        for (const [name, status] of [['empty.zpm', 'not_loaded'], ['cut.zpm', 'load_fault']]) {
            const run = native(['render', join(work, name), '-o', join(work, 'never.wav')]);
            const nativeReason = run.stderr.replace(/^zpmplay: [^:]*: /, '').replace(/ \([a-z_ ]+\)$/, '');
            const got = await page.evaluate(async (url) => {
                const zpm = await window.zpmReady;
                try {
                    zpm.openSong(new Uint8Array(await (await fetch(url)).arrayBuffer()));
                    return null;
                } catch (e) {
                    return { isError: e instanceof Error, status: e.status, message: e.message };
                }
            }, `songs/${name}`);
            check(got && got.isError, `${name}: no Error thrown`);
            check(got.status === status, `${name}: status ${got.status}, expected ${status}`);
            check(got.message === nativeReason, `${name}: reason "${got.message}", native "${nativeReason}"`);
        }
    },

    async worklet_output_is_the_render_without_gaps(page) {
        // The page's audio worklet in an offline context: every 128-frame
        // quantum it hands out must be the engine's next frames, none lost,
        // repeated or altered.
        const got = await page.evaluate(async () => {
            const rate = 48000;
            const frames = 3 * rate;
            const bytes = await (await fetch('songs/demo.zpm')).arrayBuffer();
            const zpm = await window.zpmReady;
            const song = zpm.openSong(new Uint8Array(bytes), { sampleRate: rate });
            const expected = song.render(frames);
            song.close();

            const context = new OfflineAudioContext(2, frames, rate);
            const module = await WebAssembly.compileStreaming(fetch('zpm-engine.wasm'));
            await context.audioWorklet.addModule('zpm-worklet.js');
            const node = new AudioWorkletNode(context, 'zpm-player', {
                numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { module },
            });
            node.connect(context.destination);
            const reply = (want) => new Promise((done) => {
                node.port.onmessage = (event) => { if (want(event.data)) done(event.data); };
            });
            let answer = reply((m) => m.type === 'loaded' || m.type === 'error');
            node.port.postMessage({ type: 'load', id: 1, bytes, seed: 0 });
            const loaded = await answer;
            answer = reply((m) => m.type === 'status' && m.state === 'playing');
            node.port.postMessage({ type: 'play' });
            await answer;
            const output = await context.startRendering();
            const left = output.getChannelData(0);
            const right = output.getChannelData(1);
            let first = -1;
            for (let i = 0; i < frames && first < 0; ++i) {
                if (left[i] !== expected[2 * i] || right[i] !== expected[2 * i + 1]) first = i;
            }
            let peak = 0;
            for (let i = 0; i < 2 * frames; ++i) peak = Math.max(peak, Math.abs(expected[i]));
            return { loaded: loaded.type, frames: expected.length / 2, first, peak };
        });
        check(got.loaded === 'loaded', `the worklet's load: ${got.loaded}`);
        check(got.frames === 3 * 48000 && got.peak > 0.1, `reference: ${got.frames} frames, peak ${got.peak}`);
        check(got.first === -1, `the worklet's output differs from the render at frame ${got.first}`);
    },

    async page_plays_chosen_file_and_pauses(page) {
        check(await page.evaluate(() => window.zpmPlayer.state) === 'empty', 'state before a song');
        const input = await page.$('input[type=file]');
        await input.uploadFile(join(examples, 'demo.zpm'));
        await waitFor(page, () => window.zpmPlayer.state !== 'empty');
        await (await page.$('aria/Pause')).click();
        await (await page.$('aria/Stop')).click();
        await waitFor(page, () => window.zpmPlayer.state === 'stopped');
        check(await page.evaluate(() => window.zpmPlayer.lengthMs) > 40000, 'length of demo.zpm');

        await (await page.$('aria/Play')).click();
        await waitFor(page, () => window.zpmPlayer.state === 'playing' && window.zpmPlayer.positionMs > 0);
        const first = await page.evaluate(() => window.zpmPlayer.positionMs);
        await waitFor(page, (p) => window.zpmPlayer.positionMs >= p + 500, first);
        await waitFor(page, () => [...document.querySelectorAll('#channels .bar')].some((b) => b.style.height !== '0%'));
        check(await page.$eval('#elapsed', (e) => /^\d\d:\d\d$/.test(e.value)), 'elapsed time text');

        await (await page.$('aria/Pause')).click();
        await waitFor(page, () => window.zpmPlayer.state === 'paused');
        await sleep(200);
        const held = await page.evaluate(() => window.zpmPlayer.positionMs);
        await sleep(600);
        check(await page.evaluate(() => window.zpmPlayer.positionMs) === held, 'position moves while paused');

        // Keys act on the page when no button has the focus (a focused
        // button takes Space as its own click).
        await page.evaluate(() => document.activeElement.blur());
        await page.keyboard.press('Space');
        await waitFor(page, () => window.zpmPlayer.state === 'playing');
        await page.keyboard.press('ArrowRight');
        await waitFor(page, (p) => window.zpmPlayer.positionMs >= p + 5000, held);
        await page.keyboard.press('Space');
        await waitFor(page, () => window.zpmPlayer.state === 'paused');
    },

    // At phone width the skin is scaled to the window and Play can be reached.
    async page_fits_a_phone(page) {
        // The phone viewport is set before the page loads (see phoneViewport):
        // switching to a mobile viewport reloads the page, which would abort
        // the engine's download under way.
        const box = await page.evaluate(() => {
            const rect = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top }; };
            return { skin: rect('player'), play: rect('play'), width: document.documentElement.clientWidth,
                     scroll: document.documentElement.scrollWidth, scale: Number(document.body.dataset.skinScale) };
        });
        check(box.scale < 0.5 && box.scale > 0.4, `skin scale ${box.scale} at 390 px`);
        check(box.skin.left >= 0 && box.skin.right <= box.width, `skin ${JSON.stringify(box.skin)} within ${box.width} px`);
        check(box.play.left >= 0 && box.play.top >= 0, `Play at ${JSON.stringify(box.play)}`);
        check(box.scroll <= box.width, `page ${box.scroll} px wide in a ${box.width}-px window`);
        const input = await page.$('input[type=file]');
        await input.uploadFile(join(examples, 'demo.zpm'));
        await waitFor(page, () => window.zpmPlayer.state === 'playing');
        await (await page.$('aria/Pause')).tap();
        await waitFor(page, () => window.zpmPlayer.state === 'paused');
        await (await page.$('aria/Play')).tap();
        await waitFor(page, () => window.zpmPlayer.state === 'playing');
    },

    // One key map wherever the focus is: on the position bar too the arrows
    // move 5 s, not the slider's one-second step.
    async arrows_move_five_seconds_on_the_position_bar(page) {
        const input = await page.$('input[type=file]');
        await input.uploadFile(join(examples, 'demo.zpm'));
        await waitFor(page, () => window.zpmPlayer.state === 'playing');
        await page.evaluate(() => window.zpmPlayer.pause());
        await waitFor(page, () => window.zpmPlayer.state === 'paused');
        await page.evaluate(() => window.zpmPlayer.seek(10000));
        await sleep(300);
        await page.focus('#position');
        await page.keyboard.press('ArrowRight');
        await waitFor(page, () => Math.abs(window.zpmPlayer.positionMs - 15000) < 300);
        await page.focus('#volume');
        await page.keyboard.press('ArrowLeft');
        await waitFor(page, () => Math.abs(window.zpmPlayer.positionMs - 10000) < 300);
    },

    // The tail after the song's end plays on; the display stops at the total.
    async elapsed_never_passes_the_total(page) {
        const input = await page.$('input[type=file]');
        await input.uploadFile(join(examples, 'demo.zpm'));
        await waitFor(page, () => window.zpmPlayer.state === 'playing');
        const length = await page.evaluate(() => window.zpmPlayer.lengthMs);
        await page.evaluate((ms) => window.zpmPlayer.seek(ms), length - 500);
        let passed = null;
        for (let t = 0; t < 40 && passed === null; ++t) {
            await sleep(100);
            const shown = await page.evaluate(() => ({
                elapsed: document.getElementById('elapsed').value, total: document.getElementById('total').value,
                position: window.zpmPlayer.positionMs, length: window.zpmPlayer.lengthMs }));
            const seconds = (text) => { const [m, s] = text.replace(/[()]/g, '').split(':').map(Number); return 60 * m + s; };
            if (seconds(shown.elapsed) > seconds(shown.total)) passed = shown;
        }
        check(passed === null, `elapsed past the total: ${JSON.stringify(passed)}`);
    },

    async page_seek_refuses_numbers_that_are_not_finite(page) {
        const input = await page.$('input[type=file]');
        await input.uploadFile(join(examples, 'demo.zpm'));
        await waitFor(page, () => window.zpmPlayer.state === 'playing');
        await page.evaluate(() => window.zpmPlayer.pause());
        await waitFor(page, () => window.zpmPlayer.state === 'paused');
        await page.evaluate(() => window.zpmPlayer.seek(3000));
        await sleep(300);   // the audio thread's report of where the seek landed
        const held = await page.evaluate(() => window.zpmPlayer.positionMs);
        check(Math.abs(held - 3000) < 100, `after seek(3000) the position is ${held}`);
        for (const value of ['NaN', 'Infinity', '-Infinity']) {
            const got = await page.evaluate((v) => {
                try { window.zpmPlayer.seek(Number(v)); return 'ok'; } catch (e) { return `${e.status}: ${e.message}`; }
            }, value);
            check(got.startsWith('invalid_argument: '), `seek(${value}): ${got}`);
            const position = await page.evaluate(() => window.zpmPlayer.positionMs);
            check(position === held, `after seek(${value}) the position is ${position}, not ${held}`);
        }
    },

    async page_shows_reason_of_damaged_file(page) {
        const input = await page.$('input[type=file]');
        await input.uploadFile(join(work, 'cut.zpm'));
        await waitFor(page, () => document.getElementById('message').textContent !== '');
        const shown = await page.$eval('#message', (e) => e.textContent);
        check(shown.startsWith('cut.zpm: ') && shown.length > 'cut.zpm: '.length, `shown: "${shown}"`);
        check(await page.evaluate(() => window.zpmPlayer.state) === 'empty', 'state after a damaged file');
    },

    async page_opens_song_from_address(page, origin) {
        await page.goto(`${origin}/index.html#url=songs/paper-boats.zpm`, { waitUntil: 'load' });
        await waitFor(page, () => window.zpmPlayer && window.zpmPlayer.state === 'stopped');
        const length = await page.evaluate(() => window.zpmPlayer.lengthMs);
        check(length > 60000, `length ${length}`);
        await page.evaluate(() => window.zpmPlayer.play());
        await waitFor(page, () => window.zpmPlayer.positionMs > 300);
        if (args.screenshot) {
            await waitFor(page, () => window.zpmPlayer.positionMs > 14000, null, 60000);
            const box = await page.evaluate(() => {
                const top = document.getElementById('player').getBoundingClientRect();
                const bottom = document.querySelector('.keys').getBoundingClientRect();
                return { x: top.left - 16, y: top.top - 8, width: top.width + 32, height: bottom.bottom - top.top + 24 };
            });
            await page.screenshot({ path: args.screenshot, clip: box });
        }
        await page.evaluate(() => window.zpmPlayer.pause());
        await waitFor(page, () => window.zpmPlayer.state === 'paused');

        // From the end only the tail is left to play; then the song has ended,
        // and Play starts it again from the beginning.
        await page.evaluate(() => window.zpmPlayer.seek(window.zpmPlayer.lengthMs));
        await page.evaluate(() => window.zpmPlayer.play());
        await waitFor(page, () => window.zpmPlayer.state === 'ended');
        await page.evaluate(() => window.zpmPlayer.play());
        await waitFor(page, () => window.zpmPlayer.state === 'playing' && window.zpmPlayer.positionMs < 5000);

        // With Replay on, the end leads straight back to the beginning.
        await (await page.$('aria/Replay')).click();
        check(await page.$eval('#replay', (e) => e.getAttribute('aria-pressed')) === 'true', 'Replay pressed');
        check(await page.$eval('#replay-marker', (e) => !e.hidden), 'the replay marker shows');
        await page.evaluate(() => window.zpmPlayer.seek(window.zpmPlayer.lengthMs - 1000));
        await waitFor(page, () => window.zpmPlayer.positionMs > 50000);
        await waitFor(page, () => window.zpmPlayer.positionMs < 3000);
        check(await page.evaluate(() => window.zpmPlayer.state) === 'playing', 'playing on after the end');
    },
};

function check(condition, what) {
    if (!condition) throw new Error(what);
}

// ---------------------------------------------------------------------------

const server = createServer(serve);
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = mkdtempSync(join(tmpdir(), 'zpm-web-chromium-'));
const browser = await puppeteer.launch({
    executablePath: resolve(args.chromium),
    headless: true,
    userDataDir: profile,
    args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu',
           '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// A phone: 390 CSS pixels wide, touch, three device pixels per CSS pixel.
const phoneViewport = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let failures = 0;
try {
    for (const [name, test] of Object.entries(tests)) {
        if (args.only && args.only !== name) continue;
        const page = await browser.newPage();
        await page.setViewport(name === 'page_fits_a_phone' ? phoneViewport : { width: 1000, height: 600 });
        const problems = [];
        page.on('console', (message) => {
            if (message.type() === 'error' || message.type() === 'warn') problems.push(`console ${message.type()}: ${message.text()}`);
        });
        page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
        page.on('request', (request) => {
            const url = request.url();
            if (!url.startsWith(origin) && !url.startsWith('data:')) problems.push(`request outside the site: ${url}`);
        });
        page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
        page.on('response', (response) => {
            const expected = /\/songs\/(nothing|missing)/.test(response.url());
            if (response.status() >= 400 && !expected) problems.push(`HTTP ${response.status()}: ${response.url()}`);
        });
        const started = Date.now();
        try {
            await page.goto(`${origin}/index.html`, { waitUntil: 'load' });
            await test(page, origin);
            // The console of a damaged-file test carries no errors either: the
            // page reports faults on the page itself.
            if (problems.length) throw new Error(problems.join('\n'));
            console.log(`PASS ${name} (${Date.now() - started} ms)`);
        } catch (error) {
            ++failures;
            console.log(`FAIL ${name}: ${error.message}`);
        } finally {
            await page.close();
        }
    }
} finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
