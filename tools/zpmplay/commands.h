// The zpmplay verbs that need no sound device.
#pragma once

#include "zpm/zpm.h"

namespace zpm::tools {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitNotLoaded = 2, kExitLoadFault = 3, kExitOutput = 4 };

// The load result as these verbs print it, from a libzpm status.
inline const char* load_result_text(int status) {
    switch (status) {
    case ZPM_OK: return "loaded";
    case ZPM_NOT_LOADED: return "not_loaded";
    case ZPM_LOAD_FAULT: return "load_fault";
    default: return zpm_status_text(status);
    }
}

inline int exit_code_of(int status) {
    switch (status) {
    case ZPM_OK: return kExitOk;
    case ZPM_LOAD_FAULT: return kExitLoadFault;
    default: return kExitNotLoaded;
    }
}

// argv[0] is the verb.
int info_main(int argc, char** argv);
int render_main(int argc, char** argv);

}  // namespace zpm::tools
