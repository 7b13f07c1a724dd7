// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The web build's atanf and cosf must give the native results bit for bit,
// or songs with overdrive or speech would render differently in the browser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "web/engine/float_math.h"

namespace {

float from_bits(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Sweep {
    const char* name;
    float (*ours)(float);
    float (*system)(float);
    float from, to;  // both signs are swept
    uint32_t stride; // every stride-th float of the range
};

float system_atanf(float x) { return atanf(x); }
float system_cosf(float x) { return cosf(x); }

// The ranges the engine reaches densely (the overdrive's gain is 1/4..64; the
// resonators' angle lies below pi) and, more thinly, every other float,
// across each branch of the reductions.
const Sweep kSweeps[] = {
    {"atanf_overdrive_gains", zpm::web::native_atanf, system_atanf, 0.25f, 64.0f, 7},
    {"atanf_all_floats", zpm::web::native_atanf, system_atanf, 0.0f, INFINITY, 4099},
    {"cosf_resonator_angles", zpm::web::native_cosf, system_cosf, 0.0f, 3.2f, 13},
    {"cosf_all_floats", zpm::web::native_cosf, system_cosf, 0.0f, INFINITY, 4099},
};

TEST(WebFloatMath, same_bits_as_the_native_library) {
    for (const Sweep& s : kSweeps) {
        SCOPED_TRACE(s.name);
        int mismatches = 0;
        for (uint32_t b = bits(s.from); b <= bits(s.to) && mismatches < 5; b += s.stride) {
            for (const float x : {from_bits(b), -from_bits(b)}) {
                const float want = s.system(x), got = s.ours(x);
                if (bits(want) != bits(got)) {
                    ADD_FAILURE() << std::hexfloat << x << ": native " << want << ", ours " << got;
                    ++mismatches;
                }
            }
            if (b > UINT32_MAX - s.stride) break;
        }
    }
}

TEST(WebFloatMath, special_values) {
    EXPECT_TRUE(std::isnan(zpm::web::native_atanf(NAN)));
    EXPECT_TRUE(std::isnan(zpm::web::native_cosf(NAN)));
    EXPECT_TRUE(std::isnan(zpm::web::native_cosf(INFINITY)));
    EXPECT_EQ(bits(zpm::web::native_atanf(INFINITY)), bits(atanf(INFINITY)));
    EXPECT_EQ(bits(zpm::web::native_atanf(-INFINITY)), bits(atanf(-INFINITY)));
    EXPECT_EQ(zpm::web::native_cosf(0.0f), 1.0f);
    EXPECT_EQ(zpm::web::native_atanf(-0.0f), -0.0f);
}

}  // namespace
