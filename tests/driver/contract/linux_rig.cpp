// Our Linux driver, on two pseudo-terminals that a fake sysfs tree shows as FTDI interfaces.
#include "driver/linux/roots.h"
#include "tests/driver/contract/library_rig.h"
#include "tests/driver/linux/pty_interface.h"

#include <string>

const char *const contract_description = "Contract DMX512";

std::string longest_description() { return std::string(63, 'l'); }

struct LibraryRig::Parts {
    FakeSysfs tree;
    Pty first, second;
};

// The library lists the ptys in the order of their numbers, and the second pty made may have the
// lower one: a number another process let go in between is the lowest free.
LibraryRig::LibraryRig() : parts_(std::make_unique<Parts>()) {
    const bool in_order = std::stoul(parts_->first.number) < std::stoul(parts_->second.number);
    add_pty_interface(parts_->tree, in_order ? parts_->first : parts_->second, contract_description);
    add_pty_interface(parts_->tree, in_order ? parts_->second : parts_->first, longest_description());
    use_tree(parts_->tree);
}

LibraryRig::~LibraryRig() { ftd2xx_linux::set_roots({}); }

bool LibraryRig::has_modem_lines() const { return false; }
