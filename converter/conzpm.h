// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// One run of the module converter: the console lines, the conversion and
// the output file, with an exit code that says what happened. The conzpm
// program only parses its command line and calls this.
#pragma once

#include <cstdio>
#include <string>

namespace zpm {

enum ConzpmExit : int {
    kExitConverted = 0,      // written: converted, or already current and copied
    kExitUsage = 1,          // no infile: the usage text
    kExitUnreadable = 2,     // infile cannot be opened or read, or is empty
    kExitDamaged = 3,        // the module runs past its end, its patch offsets are out of order or outside the patch map,
                             // or the converted module would not load
    kExitNoPatchData = 4,    // no patch map, no program changes or an empty offset table
    kExitUnknownVersion = 5, // no known synthesizer version fits
    kExitWriteFailed = 6,    // the output file cannot be written
};

// The text printed when no infile is given.
extern const char* const kConzpmUsage;

// Converts infile into outfile; outfile empty: the name derived from infile.
// Progress goes to out, a one-line reason for a failure to err. On failure
// nothing is created and an existing outfile is left as it was.
int conzpm_run(const std::string& infile, const std::string& outfile, std::FILE* out, std::FILE* err);

}  // namespace zpm
