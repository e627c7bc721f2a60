// Our Linux driver, on three pseudo-terminals that a fake sysfs tree shows as FTDI interfaces.
#include "driver/linux/roots.h"
#include "tests/driver/contract/library_rig.h"
#include "tests/driver/linux/pty_interface.h"

#include <algorithm>
#include <array>
#include <string>

const char *const contract_description = "Contract DMX512";
const char *const contract_serial_number = "CT000001";

std::string longest_description() { return std::string(63, 'l'); }
std::string longest_serial_number() { return std::string(15, 'L'); }

struct LibraryRig::Parts {
    FakeSysfs tree;
    std::array<Pty, 3> ptys;
};

// The library lists the ptys in the order of their numbers, and a pty made later may have a lower
// one: a number another process let go in between is the lowest free.
LibraryRig::LibraryRig() : parts_(std::make_unique<Parts>()) {
    std::array<const Pty *, 3> in_order = {&parts_->ptys[0], &parts_->ptys[1], &parts_->ptys[2]};
    std::sort(in_order.begin(), in_order.end(),
              [](const Pty *a, const Pty *b) { return std::stoul(a->number) < std::stoul(b->number); });
    add_pty_interface(parts_->tree, *in_order[0], contract_description, contract_serial_number);
    add_pty_interface(parts_->tree, *in_order[1], longest_description(), longest_serial_number());
    add_pty_interface(parts_->tree, *in_order[2], contract_description);
    use_tree(parts_->tree);
}

LibraryRig::~LibraryRig() { ftd2xx_linux::set_roots({}); }

bool LibraryRig::has_modem_lines() const { return false; }
