// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay's default verb: plays ZPM songs and playlists one after another
// on an ALSA sound device, with a live display and key control on a
// terminal.
#pragma once

// Every command line whose first argument is not another verb comes here,
// argv as given to main ("play" as the first argument is accepted too).
// Exit codes: tools/zpmplay/exit_codes.h.
int zpmplay_play(int argc, char** argv);
