// The virtual interface reads its devices from the environment at its first call, once for the
// whole process: every test finds the same three, closed again by the test that opened them.
#include "tests/driver/contract/library_rig.h"

#include <cstdlib>

const char *const contract_description = "Contract DMX512";
const char *const contract_serial_number = "CT000001";

std::string longest_description() { return std::string(63, 'v'); }
std::string longest_serial_number() { return std::string(15, 'V'); }

struct LibraryRig::Parts {};

LibraryRig::LibraryRig() {
    const std::string devices =
        std::string(contract_description) + "|" + longest_description() + "|" + contract_description;
    const std::string serial_numbers = std::string(contract_serial_number) + "|" + longest_serial_number() + "|";
    setenv("DMXTEST_VIRTUAL_DEVICES", devices.c_str(), 1);
    setenv("DMXTEST_VIRTUAL_SERIAL_NUMBERS", serial_numbers.c_str(), 1);
    setenv("DMXTEST_VIRTUAL_PACING", "off", 1);
}

LibraryRig::~LibraryRig() = default;

bool LibraryRig::has_modem_lines() const { return true; }
