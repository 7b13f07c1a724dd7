// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The line `zpmplay render` keeps on the terminal while it works: which
// file, how far, how long it has taken, how fast (times real time) and how
// long it still needs. A pure function of the numbers and the width, so it
// is tested as a table.
#pragma once

#include <cstdint>
#include <string>

namespace zpm::tools {

struct RenderProgress {
    std::string name;            // the song's file name, without its folder
    int64_t done = 0, total = 0; // frames rendered and to render
    int32_t rate = 44100;        // frames per second of audio
    double seconds = 0.0;        // wall-clock time since the render began
};

// "song.zpm [#######-----] 58%  0:03  41.2x realtime  0:02 left", in at
// most width - 1 columns (the last one stays free, so nothing wraps). On a
// narrow terminal the bar shrinks and goes, then the name, the elapsed time
// and the speed, each whole; the percentage and the time left stay longest.
std::string progress_line(const RenderProgress& p, int width);

}  // namespace zpm::tools
