// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <gtest/gtest.h>

#include <random>

#include "format/bytes.h"
#include "format/module_convert.h"
#include "converter/module_file.h"
#include "format/module_info.h"
#include "format/module_version.h"
#include "format/version_table.h"
#include "old_module.h"
#include "support/song_builder.h"
#include "format/patch_layout.h"

namespace zpm {
namespace {

using test::FullPatch;
using test::old_module;
using test::OldModuleSpec;

// Copies a PatchSpec's parameters and modulation entries into the FullPatch form that
// OldModuleSpec takes.
FullPatch full(const test::PatchSpec& p) { return FullPatch{p.params, p.mods}; }

// Two distinct patches whose modulation entries aim at parameters every
// version has, so that any version can hold them.
std::vector<FullPatch> two_patches() {
    FullPatch a = full(test::simple_patch());
    a.mods = {{10, 80, 2}, {0, 64, 33}, {1, 100, 68}};
    FullPatch b = full(test::simple_patch());
    // Changing parameter 7 makes the second patch differ from the first in its parameters as well
    // as in its entries.
    b.params[7] = 90;
    b.mods = {{8, 20, 21}};
    return {a, b};
}

// The conversion tests expect output equal to a current-version module followed by n zero bytes,
// four by default.
std::vector<uint8_t> with_zeros(std::vector<uint8_t> bytes, size_t n = 4) {
    bytes.resize(bytes.size() + n, 0);
    return bytes;
}

// "_new" goes before the last dot anywhere in the string, even a dot in a directory name, as in
// "C:\my.mods\song" → "C:\my_new.mods\song". A string with no dot just gets "_new" on the end.
TEST(ConvertedName, LastDotOfTheWholeString) {
    const struct { const char* in; const char* out; } cases[] = {
        {"C:\\mods\\song.zpm", "C:\\mods\\song_new.zpm"},
        {"C:\\mods\\song", "C:\\mods\\song_new"},
        {"C:\\my.mods\\song", "C:\\my_new.mods\\song"},
        {"/music/my.mods/song", "/music/my_new.mods/song"},
        {"demo.zpm.zpm", "demo.zpm_new.zpm"},
        {"song.bin", "song_new.bin"},
        {"Track 1.zpm", "Track 1_new.zpm"},
    };
    for (const auto& c : cases) EXPECT_EQ(converted_name(c.in), c.out) << c.in;
}

TEST(VersionTable, CountsAndGreatestSizes) {
    const int patch[] = {68, 78, 82, 83, 83, 85, 89};
    const int global[] = {12, 21, 21, 21, 22, 22, 23};
    for (int v = 0; v <= 6; ++v) {
        EXPECT_EQ(version_table()[v].patch_params, patch[v]) << v;
        EXPECT_EQ(version_table()[v].global_params, global[v]) << v;
        // Every version's greatest patch size is its parameter count plus 766; version 0, for
        // example, gives 68 + 766 = 834.
        EXPECT_EQ(version_table()[v].greatest_patch_size, patch[v] + 766) << v;
    }
}

TEST(Detection, EveryVersionWithTwoPatches) {
    for (int v = 0; v <= 6; ++v) {
        const auto image = old_module(OldModuleSpec(v, two_patches()).programs({0, 1}));
        // Detection returns 6 − v for a module of version v, so a current module gives 0 and
        // version 0 gives 6.
        EXPECT_EQ(detect_module_version(image.data(), image.size()), 6 - v) << "version " << v;
    }
}

TEST(Detection, OneProgramLeavesTheGlobalCountToDecide) {
    // Globals of 21 bytes fit versions 1, 2 and 3; the highest wins.
    for (int v : {1, 2, 3}) {
        // With programs {0, 0} only one patch is in use. The global block of 21 bytes then matches
        // versions 1, 2 and 3, and the highest version is chosen, giving result 3.
        const auto image = old_module(OldModuleSpec(v, two_patches()).programs({0, 0}));
        EXPECT_EQ(detect_module_version(image.data(), image.size()), 3) << "version " << v;
    }
}

TEST(Detection, ResultsWithoutAVersion) {
    auto no_programs = old_module(OldModuleSpec(0, two_patches()).programs({}));
    // Stored bytes from 128 up are negative deltas, not programs.
    auto only_negative = old_module(OldModuleSpec(0, two_patches()).programs({200, 255}));
    // A module with no patches gives an empty patch map.
    const auto no_map = old_module(OldModuleSpec(0, {}));
    auto odd_globals = old_module(OldModuleSpec(0, two_patches()).programs({0, 1}));
    // 13 global bytes: no version has them.
    auto grown = odd_globals;
    const size_t map = test::patch_map_offset(grown);
    // A zero byte inserted just before the map-size field lengthens the global block to 13 bytes.
    // The block's count field sits at the old map offset minus 4 for the map size, 12 for the
    // globals and 4 for the count.
    grown.insert(grown.begin() + static_cast<long>(map) - 4, 0);
    const size_t field = map - 4 - 12 - 4;
    grown[field] = 13;
    auto truncated = odd_globals;
    // Cutting 10 bytes from the end leaves less data than the patch map declares.
    truncated.resize(truncated.size() - 10);

    // The cases hold references, which stay valid because the vectors live until the end of the
    // test.
    const struct { const char* name; const std::vector<uint8_t>& image; int result; } cases[] = {
        {"no program changes", no_programs, kNoPatchData},
        {"only negative program deltas", only_negative, kNoPatchData},
        {"empty patch map", no_map, kNoPatchData},
        {"13 global bytes", grown, kUnknownVersion},
        {"patch map cut short", truncated, kModuleDamaged},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_module_version(c.image.data(), c.image.size()), c.result) << c.name;
}

TEST(Detection, LimitsOfTheConvertersOwnWalk) {
    // A global block above 131072 bytes stops the walk: no patch data.
    auto big = old_module(OldModuleSpec(6, two_patches()));
    // A version 6 global block is 23 bytes, so its count field is found at map − 4 − 23 − 4.
    // 131073 is one past the 131072 limit.
    const size_t field = test::patch_map_offset(big) - 4 - 23 - 4;
    write_le32(big.data() + field, 131073);
    EXPECT_EQ(detect_module_version(big.data(), big.size()), kNoPatchData);
    // A patch map above 1048576 bytes too.
    auto map = old_module(OldModuleSpec(6, two_patches()));
    // The map-size field sits directly before the map. 1048577 is one past the 1048576 limit.
    write_le32(map.data() + test::patch_map_offset(map) - 4, 1048577);
    EXPECT_EQ(detect_module_version(map.data(), map.size()), kNoPatchData);
}

TEST(Renumbering, DestinationsMoveToCurrentIndices) {
    // Indices beyond version u's parameters shift by the number of parameters added since u, and
    // the result stops at 255. For u = 0, 68 → 89 and 200 → 221, while 250 would be 271 and
    // becomes 255. For u = 5, 85 → 89.
    const struct { int u; int d; int expected; } cases[] = {
        {0, 1, 2}, {0, 5, 7}, {0, 0, 0}, {0, 67, 88},
        {4, 82, 88}, {5, 60, 64}, {6, 40, 40},
        // Beyond the old version's parameters: past the current ones, kept a byte.
        {0, 68, 89}, {0, 200, 221}, {0, 250, 255}, {0, 255, 255}, {5, 85, 89}, {6, 255, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renumber_destination(static_cast<uint8_t>(c.d), c.u), c.expected) << "u " << c.u << " d " << c.d;
}

TEST(Renumbering, EveryOldParameterLandsOnItsCurrentIndex) {
    for (int u = 0; u <= 6; ++u) {
        for (int j = 0; j < kPatchParamTotal; ++j) {
            // Parameters introduced after version u have no old index, so they are skipped.
            if (kPatchParams[j].since_version > u) continue;
            EXPECT_EQ(renumber_destination(static_cast<uint8_t>(test::old_index(j, u)), u), j) << u << " " << j;
        }
    }
}

TEST(Conversion, EveryOldVersionBecomesTheCurrentModule) {
    for (int u = 0; u <= 5; ++u) {
        const OldModuleSpec spec = OldModuleSpec(u, two_patches()).programs({0, 1}).text("hel-lo");
        const auto old = old_module(spec);
        // The expected output is the same spec built as version 6, plus four zero bytes.
        OldModuleSpec current = spec;
        current.version = 6;
        const ConvertResult r = convert_module(old.data(), old.size());
        ASSERT_EQ(r.status, ConvertStatus::converted) << u << ": " << r.reason;
        EXPECT_EQ(r.from_version, u);
        EXPECT_EQ(r.bytes, with_zeros(old_module(current))) << "version " << u;
    }
}

TEST(Conversion, VersionZeroPatchGetsDefaultsAndRenumberedDestinations) {
    std::vector<uint8_t> old = old_module(OldModuleSpec(0, {}).omit_speech());
    const size_t map = test::patch_map_offset(old);
    // The module is cut at its map-size field and a one-patch map is built by hand. The map holds
    // one 4-byte offset, 68 parameter bytes with values 1 to 68, and 7 entry bytes, with no speech
    // field.
    old.resize(map - 4);
    std::vector<uint8_t> patch(68);
    for (int i = 0; i < 68; ++i) patch[i] = static_cast<uint8_t>(i + 1);
    patch.insert(patch.end(), {2, 9, 70, 1, 10, 60, 5});
    test::put_i32(old, 4 + static_cast<int32_t>(patch.size()));
    test::put_i32(old, 4);
    old.insert(old.end(), patch.begin(), patch.end());

    const ConvertResult r = convert_module(old.data(), old.size());
    ASSERT_EQ(r.status, ConvertStatus::converted) << r.reason;
    EXPECT_EQ(r.from_version, 0);
    // The version 0 global block of 12 bytes becomes 23 bytes, moving the map 11 bytes later.
    const size_t new_map = map + 11;   // the global block grew from 12 to 23
    // The new map holds the 4-byte offset, 68 old parameters, 21 added parameters and the 7 entry
    // bytes: 100 bytes.
    EXPECT_EQ(read_le32(r.bytes.data() + new_map - 4), 4u + 68 + 7 + 21);
    EXPECT_EQ(read_le32(r.bytes.data() + new_map), 4u);
    const uint8_t* p = r.bytes.data() + new_map + 4;
    int next_old = 1;
    for (int j = 0; j < 89; ++j) {
        // Parameters that version 0 had keep their values in order (1, 2, 3 …), and each added
        // parameter takes its kDefaultPatch value.
        const int expected = kPatchParams[j].since_version == 0 ? next_old++ : kDefaultPatch[j];
        EXPECT_EQ(p[j], expected) << "parameter " << j;
    }
    const std::vector<uint8_t> entries(p + 89, p + 96);
    // Bytes 1 and 5 become 2 and 7, as renumber_destination maps them for version 0. The other
    // entry bytes are unchanged.
    EXPECT_EQ(entries, (std::vector<uint8_t>{2, 9, 70, 2, 10, 60, 7}));
    // The missing speech field is supplied as 0.
    EXPECT_EQ(read_le32(p + 96), 0u);
}

TEST(Conversion, VersionZeroWithOnePatchGrowsBy36Bytes) {
    const auto old = old_module(OldModuleSpec(0, {full(test::simple_patch())}));
    const ConvertResult r = convert_module(old.data(), old.size());
    ASSERT_EQ(r.status, ConvertStatus::converted) << r.reason;
    // 21 added parameters, 11 more global bytes and 4 further bytes make the module 36 bytes
    // longer.
    EXPECT_EQ(r.bytes.size(), old.size() + 21 + 11 + 4);
}

TEST(Conversion, ItsOwnOutputOnlyGainsFourZeroBytes) {
    for (int u = 0; u <= 6; ++u) {
        // Program byte 255 is a negative delta, so each module still uses a patch and one negative
        // delta.
        const auto old = old_module(OldModuleSpec(u, two_patches()).programs({1, 255}));
        const ConvertResult first = convert_module(old.data(), old.size());
        ASSERT_TRUE(first.status == ConvertStatus::converted || first.status == ConvertStatus::already_current);
        const ConvertResult second = convert_module(first.bytes.data(), first.bytes.size());
        EXPECT_EQ(second.status, ConvertStatus::already_current) << u;
        // A second conversion reports already_current, and it changes nothing except appending
        // four zero bytes.
        EXPECT_EQ(second.bytes, with_zeros(first.bytes)) << u;
    }
}

TEST(Conversion, DamagedPatchMapsFailWithAReason) {
    // One program in use: the global count alone identifies version 0, so
    // the patch map reaches the conversion as it stands.
    const auto good = old_module(OldModuleSpec(0, two_patches()).programs({0}));
    const size_t map = test::patch_map_offset(good);
    const uint32_t map_size = read_le32(good.data() + map - 4);
    // Each call copies the good image and overwrites its i-th 4-byte offset.
    auto set_offset = [&](int i, uint32_t value) {
        auto image = good;
        write_le32(image.data() + map + 4 * i, value);
        return image;
    };
    const uint32_t second = read_le32(good.data() + map + 4);
    auto overflowing = good;
    // Byte 68 of the last patch, the first byte after its 68 parameters, is raised so that its
    // entries claim more bytes than the map has.
    overflowing[map + second + 68] = 40;   // the last patch's entries run past the map

    const struct { const char* name; std::vector<uint8_t> image; ConvertStatus status; } cases[] = {
        {"offsets descending", set_offset(1, 8), ConvertStatus::damaged},
        {"patch overlaps the next", set_offset(1, second - 1), ConvertStatus::damaged},
        {"offset past the map", set_offset(1, map_size), ConvertStatus::damaged},
        {"offset near 2^32", set_offset(1, 0xFFFFFFF0u), ConvertStatus::damaged},
        {"table larger than the map", set_offset(0, map_size + 4), ConvertStatus::damaged},
        {"entries past the map", overflowing, ConvertStatus::damaged},
        {"empty offset table", set_offset(0, 3), ConvertStatus::no_patch_data},
    };
    for (const auto& c : cases) {
        const ConvertResult r = convert_module(c.image.data(), c.image.size());
        EXPECT_EQ(r.status, c.status) << c.name;
        // Every failure returns no bytes, so a caller cannot write out a half-converted module.
        EXPECT_TRUE(r.bytes.empty()) << c.name;
        EXPECT_FALSE(r.reason.empty()) << c.name;
    }
}

TEST(Conversion, PatchesWithGapsKeepTheirOffsets) {
    // A gap between two old patches stays a gap, and each offset still
    // points at its own patch.
    auto old = old_module(OldModuleSpec(0, two_patches()).programs({0}));
    const size_t map = test::patch_map_offset(old);
    const uint32_t second = read_le32(old.data() + map + 4);
    old.insert(old.begin() + static_cast<long>(map + second), {0xEE, 0xEE});
    write_le32(old.data() + map + 4, second + 2);
    write_le32(old.data() + map - 4, read_le32(old.data() + map - 4) + 2);
    const ConvertResult r = convert_module(old.data(), old.size());
    ASSERT_EQ(r.status, ConvertStatus::converted) << r.reason;
    const auto current = old_module(OldModuleSpec(6, two_patches()).programs({0}));
    const size_t new_map = test::patch_map_offset(current);
    for (int p = 0; p < 2; ++p) {
        const uint32_t at = read_le32(r.bytes.data() + new_map + 4 * p);
        const uint32_t expected_at = read_le32(current.data() + new_map + 4 * p);
        const std::vector<uint8_t> got(r.bytes.begin() + long(new_map + at), r.bytes.begin() + long(new_map + at + 90));
        const std::vector<uint8_t> want(current.begin() + long(new_map + expected_at),
                                        current.begin() + long(new_map + expected_at + 90));
        EXPECT_EQ(got, want) << "patch " << p;
    }
}

TEST(Conversion, UnreadableModulesFail) {
    const auto good = old_module(OldModuleSpec(2, two_patches()).programs({0, 1}));
    // Only the speech size field may be missing: then the module ends after its patch map.
    for (size_t n = 0; n < good.size(); ++n) {
        // Only a cut of exactly the last 4 bytes, the speech size field, still gives a readable
        // module. Every other shorter length must fail with empty output.
        if (n == good.size() - 4) continue;
        const ConvertResult r = convert_module(good.data(), n);
        EXPECT_NE(r.status, ConvertStatus::converted) << n;
        EXPECT_NE(r.status, ConvertStatus::already_current) << n;
        EXPECT_TRUE(r.bytes.empty()) << n;
    }
}

TEST(Conversion, DamagedHeadersAreNamedAsTheConverterAlwaysHas) {
    const auto good = old_module(OldModuleSpec(0, two_patches()).programs({0, 1}));
    // The tempo event count is the 4-byte field at offset 8.
    auto with_tempo_count = [&](int32_t n) {
        auto image = good;
        write_le32(image.data() + 8, uint32_t(n));
        return image;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        const char* reason;
    } cases[] = {
        {"cut inside the first two fields", {good.begin(), good.begin() + 7}, "the file ends inside its header"},
        {"no tempo event count", {good.begin(), good.begin() + 8}, "the tempo track runs past the end of the file"},
        {"negative tempo event count", with_tempo_count(-1), "the tempo track runs past the end of the file"},
        {"tempo track past the end", with_tempo_count(1 << 28), "the tempo track runs past the end of the file"},
        {"negative note count", [&] { auto i = good; write_le32(i.data() + 22, 0xFFFFFFFFu); return i; }(),
         "channel 0: negative note count"},
    };
    for (const auto& c : cases) {
        const ConvertResult r = convert_module(c.image.data(), c.image.size());
        EXPECT_EQ(r.status, ConvertStatus::damaged) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
    }
}

// Detection runs on every load: whatever the bytes, it reads only inside
// the image (the sanitizer build proves it; here it must at least finish).
TEST(Conversion, MutatedModulesNeverReadOutside) {
    const auto good = old_module(OldModuleSpec(1, two_patches()).programs({0, 1, 1}).text("a"));
    // A fixed seed makes every round repeatable, so a failing round number reproduces.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        auto image = good;
        // Each round changes 1 to 4 random bytes and then cuts 0 to 7 bytes from the end.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) image[rng() % image.size()] = static_cast<uint8_t>(rng());
        image.resize(image.size() - rng() % 8);
        // A copy of exactly the image's size lets the sanitizer see every stray read.
        const std::vector<uint8_t> exact(image.begin(), image.end());
        detect_module_version(exact.data(), exact.size());
        const ConvertResult r = convert_module(exact.data(), exact.size());
        if (r.status == ConvertStatus::converted) {
            // A module that converts from mutated input must still be detected as current, which
            // is result 0.
            EXPECT_EQ(detect_module_version(r.bytes.data(), r.bytes.size()), 0) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace zpm
