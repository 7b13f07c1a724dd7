// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harness/harness.h"
#include "tools/zpmtool/bank.h"

namespace zpm::fuzz {

using namespace zpm::authoring;

// The authoring tool's readers of bank and global-parameter files. Bad
// input must end in a JSON exception from parsing or a BankError, which the tool turns
// into a message; a bank that was read must write back into one that reads.
int bank_json(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json j;
    try {
        j = bank_json_parse(text);
    } catch (const Json::exception&) {   // what the tool reports as "not valid JSON"
        return 0;
    } catch (const BankError&) {         // nested too deeply
        return 0;
    }
    try {
        (void)globals_from_json(j);
    } catch (const BankError&) {
    }
    Bank bank;
    try {
        bank = bank_from_json(j);
    } catch (const BankError&) {
        return 0;
    }
    (void)bank_patch_map(bank);
    const Json again = bank_to_json(bank);
    try {
        (void)bank_from_json(again);
    } catch (const BankError& e) {
        std::fprintf(stderr, "a bank written back does not read: %s\n", e.what());
        std::abort();
    }
    return 0;
}

}  // namespace zpm::fuzz
