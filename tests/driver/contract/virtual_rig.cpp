// The virtual interface reads its devices from the environment at its first call, once for the
// whole process: every test finds the same two, closed again by the test that opened them.
#include "tests/driver/contract/library_rig.h"

#include <cstdlib>

const char *const contract_description = "Contract DMX512";

std::string longest_description() { return std::string(63, 'v'); }

struct LibraryRig::Parts {};

LibraryRig::LibraryRig() {
    const std::string devices = std::string(contract_description) + "|" + longest_description();
    setenv("DMXTEST_VIRTUAL_DEVICES", devices.c_str(), 1);
    setenv("DMXTEST_VIRTUAL_PACING", "off", 1);
}

LibraryRig::~LibraryRig() = default;

bool LibraryRig::has_modem_lines() const { return true; }
