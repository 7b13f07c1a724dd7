/*
 * Builds the line --version prints: the program name, a space, ZPM_VERSION.
 */
#include "io/program.h"

namespace zpm::cli {

std::string version_line(const std::string& program) { return program + " " + ZPM_VERSION; }

}  // namespace zpm::cli
