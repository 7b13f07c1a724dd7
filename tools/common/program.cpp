#include "tools/common/program.h"

namespace zpm::cli {

std::string version_line(const std::string& program) {
    return program + " " + ZPM_VERSION + "\n" ZPM_COPYRIGHT "\nLicence: " ZPM_LICENSE
                                         " <https://spdx.org/licenses/" ZPM_LICENSE ".html>";
}

}  // namespace zpm::cli
