// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/rate_constants.h"

#include <cmath>

#include "synth/numerics.h"

namespace zpm {

void rate_constants_init(RateConstants& rc, int32_t sample_rate) {
    const double rate = sample_rate;
    const double two_pi = 6.283185307179586;
    // The step is in units of 2^31 per cycle: at 44100 Hz about 1.274e7.
    rc.middle_c_step = static_cast<float>(261.6256 * 2147483648.0 / rate);
    rc.rate_ratio = static_cast<float>(44100.0 / rate);
    rc.boost_sin = static_cast<float>(std::sin(two_pi * 150.0 / rate));
    rc.boost_cos = static_cast<float>(std::cos(two_pi * 150.0 / rate));
    rc.dc_coefficient = static_cast<float>(1.0 - 126.0 / rate);
    // Adding 0.5 before a round-to-nearest conversion rounds most fractions up: at 48000 Hz 139.32
    // becomes 140, while 44100 gives 128.5, a tie that goes to the even 128.
    rc.frame_length = to_int(static_cast<float>(128.0 * rate / 44100.0 + 0.5));
    rc.inv_frame_length = static_cast<float>(1.0 / rc.frame_length);
}

}  // namespace zpm
