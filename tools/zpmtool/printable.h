// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Text from a user's file as it may stand in a one-line message.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zpm::authoring {

// text with its control bytes shown as \xNN: a NUL would end the message
// where it is printed, a line break or an escape sequence would forge lines
// or drive the terminal. Everything else (UTF-8 included) stays as it is.
inline std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out;
}

}  // namespace zpm::authoring
