// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "format/patch_map.h"
#include "fuzz/harness/harness.h"
#include "synth/synth.h"

namespace zpm::fuzz {

namespace {

constexpr int kMaxPatches = 4;
constexpr int kMaxTexts = 4;
constexpr size_t kMaxTextLength = 96;
// Eight engine frames per input at most: enough for notes, controllers and
// speech steps (at speed 1 a step is one frame) to reach every unit and for
// a runaway filter to overflow, short enough for a thousand inputs a second.
constexpr int32_t kRenderBudget = 1024;
constexpr int kRenderStep = 64;
constexpr int kSampleRate = 44100;

// Reads the input front to back; past its end every byte reads as 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A copy in an allocation of exactly its size, so that any read past its end
// is caught.
std::unique_ptr<uint8_t[]> exact_copy(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

// Patch map of 1..4 patches: offset table, then 89 parameter bytes, the
// modulation count and its entries per patch. "MaxPoly" is kept to 1..16.
std::vector<uint8_t> read_patch_map(Input& in, int& patches) {
    patches = 1 + in.byte() % kMaxPatches;
    std::vector<std::vector<uint8_t>> bodies(static_cast<size_t>(patches));
    for (auto& body : bodies) {
        for (int i = 0; i < kPatchParamTotal; ++i) body.push_back(in.byte());
        body[kMaxPoly] = static_cast<uint8_t>(1 + body[kMaxPoly] % 16);
        const uint8_t entries = in.byte();
        body.push_back(entries);
        for (int k = 0; k < 3 * entries; ++k) body.push_back(in.byte());
    }
    return patch_map_encode(bodies);
}

// Writes channel messages the way the sequencer does (running status), but
// repeats the status wherever a data byte with its top bit set would
// otherwise be read as one, so that every message is complete.
class StreamBuilder {
public:
    void message(uint8_t status, const uint8_t* data, int count) {
        const bool channel_status = status < 0xF0;
        if (!channel_status || status != last_ || (count > 0 && data[0] >= 0x80)) bytes_.push_back(status);
        bytes_.insert(bytes_.end(), data, data + count);
        // A system status other than the end replaces the running status; a
        // reset clears it. Either way the next message writes its status.
        last_ = channel_status ? status : -1;
    }
    bool empty() const { return bytes_.empty(); }
    // The finished stream in an exact-size allocation; the builder restarts.
    std::vector<uint8_t> finish() {
        bytes_.push_back(kStreamEnd);
        std::vector<uint8_t> out;
        out.swap(bytes_);
        last_ = -1;
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    int last_ = -1;
};

int data_bytes(uint8_t status) {
    switch (status >> 4) {
    case 0xC: case 0xD: return 1;
    case 0xF: return 0;
    default: return 2;
    }
}

}  // namespace

int synth_events(const uint8_t* data, size_t size) {
    static std::unique_ptr<SynthInstance> instance = std::make_unique<SynthInstance>();
    SynthInstance& s = *instance;
    s.counter = counter_seeded(1);
    Input in(data, size);

    int patches = 1;
    const auto map = exact_copy(read_patch_map(in, patches));
    std::vector<uint8_t> global_bytes(kGlobalParamCount);
    for (auto& g : global_bytes) g = in.byte();
    const auto globals = exact_copy(global_bytes);

    std::vector<std::unique_ptr<char[]>> texts;
    std::array<const char*, 256> text_table{};
    const int text_count = in.byte() % (kMaxTexts + 1);
    for (int t = 0; t < text_count; ++t) {
        std::string text;
        while (!in.done() && text.size() < kMaxTextLength) {
            const char c = static_cast<char>(in.byte());
            if (c == 0) break;
            text.push_back(c);
        }
        texts.emplace_back(new char[text.size() + 1]);
        std::memcpy(texts.back().get(), text.c_str(), text.size() + 1);
        text_table[static_cast<size_t>(t)] = texts.back().get();
    }

    PatchTable table;
    patch_table_decode(table, map.get());
    synth_init(s, &table, kSampleRate);
    synth_set_globals(s, globals.get());
    synth_set_speech(s, text_table.data());
    synth_set_vu_mode(s, in.byte() & 1);

    StreamBuilder stream;
    int32_t rendered = 0;
    bool unheard = false;   // events processed since the last render
    RecoveryWatch watch;
    static float buffer[2 * 64 * 4];
    auto flush = [&] {
        if (stream.empty()) return;
        const auto bytes = stream.finish();
        const auto exact = exact_copy(bytes);
        synth_process_events(s, exact.get(), bytes.size());
        unheard = true;
    };
    auto render = [&](int frames) {
        frames = std::min(frames, kRenderBudget - rendered);
        if (frames <= 0) return;
        for (int left = frames; left > 0;) {
            const int n = std::min(left, 2 * kRenderStep);   // one engine frame
            synth_render(s, buffer, n);
            require_finite(buffer, 2 * static_cast<size_t>(n), "synth_events");
            watch.check(s, "synth_events");
            left -= n;
        }
        rendered += frames;
        unheard = false;
    };

    // One reset per input shows what a reset does; every further one would
    // only clear the instance's few megabytes again, at a fifth of the time.
    bool reset_seen = false;
    while (!in.done()) {
        const uint8_t op = in.byte();
        if (op == kStreamReset) {
            if (reset_seen) continue;
            reset_seen = true;
        }
        if (op < 0x40) {            // end the stream, render (op + 1) * 64 frames
            flush();
            render((op + 1) * kRenderStep);
        } else if (op < 0x80) {     // end the stream without rendering
            flush();
        } else if (op == kStreamEnd) {  // an empty stream
            flush();
            const auto exact = exact_copy({kStreamEnd});
            synth_process_events(s, exact.get(), 1);
            unheard = true;
        } else {
            const int count = data_bytes(op);
            uint8_t d[2] = {0, 0};
            for (int i = 0; i < count; ++i) d[i] = in.byte();
            // Only programs with a patch; the top bit stays to test the mask.
            if ((op >> 4) == 0xC) d[0] = static_cast<uint8_t>((d[0] & 0x80) | ((d[0] & 0x7F) % patches));
            stream.message(op, d, count);
        }
    }
    // The last events are heard in the next engine frame; with none left
    // and every voice gone, the rest would be silence.
    flush();
    uint32_t counts[17];
    synth_get_voice_counts(s, counts);
    if (unheard || counts[16] > 0) render(kRenderStep * 2);
    float l, r;
    synth_get_main_vu(s, &l, &r);
    return 0;
}

}  // namespace zpm::fuzz
