#include "old_module.h"

#include "converter/module_info.h"
#include "support/song_builder.h"
#include "format/patch_layout.h"

namespace zpm::test {

int old_index(int j, int v) {
    int n = 0;
    for (int k = 0; k < j; ++k) n += kPatchParams[k].since_version <= v;
    return n;
}

std::vector<uint8_t> old_module(const OldModuleSpec& spec) {
    const int v = spec.version;
    std::vector<uint8_t> out;
    put_i32(out, 480);   // time_division
    put_i32(out, 960);   // max_time
    put_i32(out, 1);     // one tempo event at tick 0: 120 bpm, 4/4
    out.insert(out.end(), {0, 0, 0});
    put_i32(out, 500000);
    out.insert(out.end(), {4, 2, 24});

    // Channel 0: note 60 from tick 0 to 480; value planes are delta-coded.
    put_i32(out, 2);
    out.insert(out.end(), {0, 224, 0, 1, 0, 0});   // delta times 0 and 480
    out.insert(out.end(), {60, 0});                  // note 60, 60
    out.insert(out.end(), {100, 156});               // velocity 100, then 0
    put_i32(out, static_cast<int32_t>(spec.program_bytes.size()));
    out.insert(out.end(), 3 * spec.program_bytes.size(), 0);
    out.insert(out.end(), spec.program_bytes.begin(), spec.program_bytes.end());
    put_i32(out, 0);                                 // no bends
    for (int c = 0; c < 7; ++c) put_i32(out, 0);     // no controllers
    for (int ch = 1; ch < 16; ++ch) put_i32(out, 0);

    const std::vector<uint8_t> globals = spec.globals ? *spec.globals : neutral_globals();
    std::vector<uint8_t> old_globals;
    for (int i = 0; i < kGlobalParamTotal; ++i)
        if (kGlobalParams[i].since_version <= v) old_globals.push_back(globals[i]);
    put_i32(out, static_cast<int32_t>(old_globals.size()));
    out.insert(out.end(), old_globals.begin(), old_globals.end());

    std::vector<uint8_t> body;
    std::vector<uint8_t> map;
    for (const FullPatch& p : spec.patches) {
        put_i32(map, static_cast<int32_t>(4 * spec.patches.size() + body.size()));
        for (int j = 0; j < kPatchParamTotal; ++j)
            if (kPatchParams[j].since_version <= v) body.push_back(p.params[j]);
        body.push_back(static_cast<uint8_t>(p.mods.size()));
        for (const auto& m : p.mods) body.insert(body.end(), {m[0], m[1], static_cast<uint8_t>(old_index(m[2], v))});
    }
    map.insert(map.end(), body.begin(), body.end());
    put_i32(out, static_cast<int32_t>(map.size()));
    out.insert(out.end(), map.begin(), map.end());

    if (spec.omit_speech_field) return out;
    if (spec.texts.empty()) {
        put_i32(out, 0);
        return out;
    }
    std::vector<uint8_t> block;
    put_i32(block, static_cast<int32_t>(spec.texts.size()));
    size_t offset = 4 + 4 * spec.texts.size();
    for (const std::string& t : spec.texts) {
        put_i32(block, static_cast<int32_t>(offset));
        offset += t.size() + 1;
    }
    for (const std::string& t : spec.texts) {
        block.insert(block.end(), t.begin(), t.end());
        block.push_back(0);
    }
    put_i32(out, static_cast<int32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

size_t patch_map_offset(const std::vector<uint8_t>& image) {
    ModuleInfo info;
    module_walk(image.data(), image.size(), info);
    return info.patch_map;
}

}  // namespace zpm::test
