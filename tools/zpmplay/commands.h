// The zpmplay verbs that need no sound device.
#pragma once

namespace zpm::tools {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitNotLoaded = 2, kExitLoadFault = 3, kExitOutput = 4 };

// argv[0] is the verb.
int info_main(int argc, char** argv);
int render_main(int argc, char** argv);

}  // namespace zpm::tools
