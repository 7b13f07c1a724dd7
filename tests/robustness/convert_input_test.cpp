// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Modules the converter must refuse without reading outside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "format/module_convert.h"

namespace zpm {
namespace {

TEST(ConvertInput, PatchMapShorterThanItsFirstOffsetIsDamaged) {
    // One program in use and a patch map of fewer than 4 bytes: found by
    // fuzzing, it read the missing offset past the end of the image.
    const char* root = std::getenv("ZPM_SOURCE_DIR");
    const auto path = std::filesystem::path(root ? root : ".") / "fuzz" / "regressions" / "module_convert" /
                      "patch_map_shorter_than_offset.zpm";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const ConvertResult r = convert_module(exact.get(), bytes.size());
    EXPECT_EQ(r.status, ConvertStatus::damaged) << r.reason;
    EXPECT_TRUE(r.bytes.empty());
}

}  // namespace
}  // namespace zpm
