// What the contract test needs of the driver library under test: two interfaces listed and free
// to open, described as contract_description and as longest_description(), in that order.
#pragma once

#include <memory>
#include <string>

extern const char *const contract_description;

// 63 bytes: with its NUL it fills the caller's buffer.
std::string longest_description();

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
