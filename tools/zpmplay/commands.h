// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The zpmplay verbs that need no sound device.
#pragma once

#include "tools/zpmplay/exit_codes.h"
#include "zpm/zpm.h"

namespace zpm::tools {

// The load result as these verbs print it, from a libzpm status.
inline const char* load_result_text(int status) {
    switch (status) {
    case ZPM_OK: return "loaded";
    case ZPM_NOT_LOADED: return "not_loaded";
    case ZPM_LOAD_FAULT: return "load_fault";
    default: return zpm_status_text(status);
    }
}

// argv[0] is the verb.
int info_main(int argc, char** argv);
int render_main(int argc, char** argv);

}  // namespace zpm::tools
