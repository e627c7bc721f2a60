// Our Linux driver, on two pseudo-terminals that a fake sysfs tree shows as FTDI interfaces.
#include "driver/linux/roots.h"
#include "tests/driver/contract/library_rig.h"
#include "tests/driver/linux/pty_interface.h"

const char *const contract_description = "Contract DMX512";

std::string longest_description() { return std::string(63, 'l'); }

struct LibraryRig::Parts {
    FakeSysfs tree;
    Pty first, second;
};

LibraryRig::LibraryRig() : parts_(std::make_unique<Parts>()) {
    add_pty_interface(parts_->tree, parts_->first, contract_description);
    add_pty_interface(parts_->tree, parts_->second, longest_description());
    use_tree(parts_->tree);
}

LibraryRig::~LibraryRig() { ftd2xx_linux::set_roots({}); }

bool LibraryRig::has_modem_lines() const { return false; }
