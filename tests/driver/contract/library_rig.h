// What the contract test needs of the driver library under test: three interfaces listed and free
// to open, in this order: contract_description with contract_serial_number, longest_description()
// with longest_serial_number(), and contract_description again with no serial number.
#pragma once

#include <memory>
#include <string>

extern const char *const contract_description;
extern const char *const contract_serial_number;

// 63 bytes: with its NUL it fills the caller's buffer.
std::string longest_description();
// 15 bytes: with its NUL it fills the caller's buffer.
std::string longest_serial_number();

class LibraryRig {
public:
    LibraryRig();
    ~LibraryRig();
    LibraryRig(const LibraryRig &) = delete;
    LibraryRig &operator=(const LibraryRig &) = delete;

    // Whether the interfaces have RTS and DTR lines to set (a pseudo-terminal has none).
    bool has_modem_lines() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
