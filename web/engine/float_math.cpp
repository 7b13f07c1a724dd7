// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "web/engine/float_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zpm::web {

namespace {

// memcpy reads the float's bit pattern as an integer without breaking aliasing rules; bits_float
// does the reverse.
uint32_t float_bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float bits_float(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// atan(0.5), atan(1), atan(1.5), atan(inf) split into a float and the
// remainder below it.
constexpr uint32_t kAtanHigh[4] = {0x3eed6338, 0x3f490fda, 0x3f7b985e, 0x3fc90fda};
constexpr uint32_t kAtanLow[4] = {0x31ac3769, 0x33222168, 0x33140fb4, 0x33a22168};
// Coefficients of z, z^2, ... z^11 (z = x^2).
constexpr uint32_t kAtanPoly[11] = {0x3eaaaaab, 0xbe4ccccd, 0x3e124925, 0xbde38e38,
                                    0x3dba2e6e, 0xbd9d8795, 0x3d886b35, 0xbd6ef16b,
                                    0x3d4bda59, 0xbd15a221, 0x3c8569d7};

// One of the two polynomial sets: [0] for results taken as they come, [1]
// with the cosine coefficients negated (quadrants 2 and 3).
struct SinCosTable {
    // Indexed by the quadrant count modulo 4, this is the factor the reduced argument is
    // multiplied by before the polynomial.
    double sign[4];
    double hpi_inv;  // 2^24 / (pi/2)
    double hpi;      // pi/2
    // The coefficients are interleaved in the order sin_cos_poly reads them: c0..c4 give c0 + c1
    // x² + … + c4 x⁸, and s1..s3 give x + s1 x³ + s2 x⁵ + s3 x⁷.
    double c0, c1, s1, c2, s2, c3, s3, c4;
};

constexpr SinCosTable kSinCos[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45f306dc9c883p+23, 0x1.921fb54442d18p+0,
     0x1p+0, -0x1.ffffffd0c621cp-2, -0x1.555545995a603p-3, 0x1.55553e1068f19p-5,
     0x1.1107605230bc4p-7, -0x1.6c087e89a359dp-10, -0x1.994eb3774cf24p-13, 0x1.99343027bf8c3p-16},
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45f306dc9c883p+23, 0x1.921fb54442d18p+0,
     -0x1p+0, 0x1.ffffffd0c621cp-2, -0x1.555545995a603p-3, -0x1.55553e1068f19p-5,
     0x1.1107605230bc4p-7, 0x1.6c087e89a359dp-10, -0x1.994eb3774cf24p-13, -0x1.99343027bf8c3p-16},
};

// The bits of 4/pi, at every byte offset, for the reduction of large arguments.
constexpr uint32_t kInvPio4[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041};
constexpr double kPi63 = 0x1.921fb54442d18p-62;  // pi / 2^63

// Exponent and top mantissa bits, for the range checks.
uint32_t abs_top12(float x) { return (float_bits(x) >> 20) & 0x7ff; }

// Even n takes the sine polynomial and odd n the cosine one; the fma steps split each polynomial
// into two shorter chains that are joined at the end.
float sin_cos_poly(double x, double x2, const SinCosTable& p, int n) {
    if ((n & 1) == 0) {
        const double x3 = x * x2;
        const double s1 = std::fma(x2, p.s3, p.s2);
        const double x7 = x3 * x2;
        const double s = std::fma(x3, p.s1, x);
        return static_cast<float>(std::fma(s1, x7, s));
    }
    const double x4 = x2 * x2;
    const double c2 = std::fma(x2, p.c4, p.c3);
    const double c1 = std::fma(x2, p.c1, p.c0);
    const double x6 = x4 * x2;
    const double c = std::fma(x4, p.c2, c1);
    return static_cast<float>(std::fma(c2, x6, c));
}

// x - n pi/2 for |x| < 120, with n the nearest quadrant count.
double reduce_fast(double x, const SinCosTable& p, int& n) {
    const double r = x * p.hpi_inv;
    // r is the quadrant count scaled by 2^24, so adding 2^23 before the shift rounds it to the
    // nearest whole quadrant.
    n = (static_cast<int32_t>(r) + 0x800000) >> 24;
    return std::fma(-static_cast<double>(n), p.hpi, x);
}

// The same for any finite argument, from the mantissa times the bits of 4/pi.
double reduce_large(uint32_t xi, int& n) {
    const uint32_t* arr = &kInvPio4[(xi >> 26) & 15];
    const int shift = (xi >> 23) & 7;
    xi = ((xi & 0xffffff) | 0x800000) << shift;
    // Only the low 32 bits of this product are kept, since the next step shifts them up by 32
    // within a 64-bit word.
    uint64_t res0 = static_cast<uint32_t>(xi * arr[0]);
    const uint64_t res1 = static_cast<uint64_t>(xi) * arr[4];
    const uint64_t res2 = static_cast<uint64_t>(xi) * arr[8];
    res0 = (res2 >> 32) | (res0 << 32);
    res0 += res1;
    // The fixed-point sum has one quadrant at 2^62: adding 2^61 rounds to the nearest quadrant,
    // and the remainder left is signed, which kPi63 turns back into radians.
    const uint64_t quadrant = (res0 + (1ULL << 61)) >> 62;
    res0 -= quadrant << 62;
    n = static_cast<int>(quadrant);
    return static_cast<double>(static_cast<int64_t>(res0)) * kPi63;
}

}  // namespace

float native_atanf(float x) {
    const uint32_t hx = float_bits(x);
    const uint32_t ix = hx & 0x7fffffff;
    const bool negative = (hx >> 31) != 0;
    const float one = 1.0f;
    if (ix >= 0x4c000000) {  // |x| >= 2^25, or NaN
        // A NaN comes back through x + x, which keeps it a NaN.
        if (ix > 0x7f800000) return x + x;
        const float quarter_turn = bits_float(kAtanHigh[3]) + bits_float(kAtanLow[3]);
        return negative ? -bits_float(kAtanHigh[3]) - bits_float(kAtanLow[3]) : quarter_turn;
    }
    int id;
    if (ix < 0x3ee00000) {  // |x| < 7/16
        // Below 2^-29 the polynomial's terms are far smaller than half an ulp of x, so atan(x)
        // rounds to x.
        if (ix < 0x31000000) return x;  // |x| < 2^-29
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3f980000) {      // |x| < 19/16
            if (ix < 0x3f300000) {  // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0f * x - one) / (2.0f + x);
            } else {
                id = 1;
                x = (x - one) / (x + one);
            }
        } else if (ix < 0x401c0000) {  // |x| < 39/16
            id = 2;
            x = (x - 1.5f) / (one + 1.5f * x);
        } else {
            id = 3;
            x = -1.0f / x;
        }
    }
    float a[11];
    for (int i = 0; i < 11; ++i) a[i] = bits_float(kAtanPoly[i]);
    const float z = x * x;
    const float w = z * z;
    const float s1 = z * (a[0] + w * (a[2] + w * (a[4] + w * (a[6] + w * (a[8] + w * a[10])))));
    const float s2 = w * (a[1] + w * (a[3] + w * (a[5] + w * (a[7] + w * a[9]))));
    // Below 7/16 no offset is added: the polynomial works on x itself.
    if (id < 0) return x - x * (s1 + s2);
    // With id 1 and x = 1, the reduced x is 0, both sums are 0, and r is the high and low parts of
    // atan(1) added together. The low part and the small terms are combined first so that they are
    // not lost against the high part.
    const float r = bits_float(kAtanHigh[id]) - ((x * (s1 + s2) - bits_float(kAtanLow[id])) - x);
    return negative ? -r : r;
}

float native_cosf(float y) {
    double x = y;
    int n;
    const SinCosTable* p = &kSinCos[0];
    // abs_top12 keeps the exponent and three mantissa bits, so each bound is compared only to
    // within an eighth of its power of two.
    if (abs_top12(y) < abs_top12(0x1.921fb6p-1f)) {  // |y| < pi/4
        // For |y| below 2^-12, 1 - y²/2 rounds to 1.0f.
        if (abs_top12(y) < abs_top12(0x1p-12f)) return 1.0f;
        return sin_cos_poly(x, x * x, *p, 1);
    }
    if (abs_top12(y) < abs_top12(120.0f)) {
        x = reduce_fast(x, *p, n);
        const double s = p->sign[n & 3];
        if (n & 2) p = &kSinCos[1];
        // For y = 2: n = 1 and x = 2 - π/2 ≈ 0.429. The sign -1 and n ^ 1 = 0 select the sine
        // polynomial of -0.429, which is about -0.416 = cos 2.
        return sin_cos_poly(x * s, x * x, *p, n ^ 1);
    }
    if (abs_top12(y) < abs_top12(INFINITY)) {
        const uint32_t xi = float_bits(y);
        const int sign = static_cast<int>(xi >> 31);
        x = reduce_large(xi, n);
        const double s = p->sign[(n + sign) & 3];
        if ((n + sign) & 2) p = &kSinCos[1];
        return sin_cos_poly(x * s, x * x, *p, n ^ 1);
    }
    // For infinity or NaN, y - y is NaN, so a NaN is returned.
    return (y - y) / (y - y);
}

}  // namespace zpm::web
