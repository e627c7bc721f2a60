// Reads the files the kernel writes, in sysfs and in /proc, so that what a forged or odd tree may
// put there instead (a FIFO, a huge file, a link loop) neither blocks nor floods a read.
#pragma once

#include "driver/linux/posix_io.h"

#include <optional>
#include <string>
#include <vector>

namespace ftd2xx_linux::kernel_files {

// A file's text without its final newline (a sysfs attribute, /proc/PID/comm); nothing when it is
// missing, not a regular file or unreadable. It is opened without blocking and read up to a page,
// as a sysfs attribute is at most one.
std::optional<std::string> read_text(const std::string &path);

// The same made printable (text.h), empty when it cannot be read: a device's strings are anyone's.
std::string printable_text(const std::string &path);

std::optional<std::string> real_path(const std::string &path);
std::string parent_of(const std::string &path);
std::string base_name(const std::string &path);

// The names in a folder but . and ..; the failure when it cannot be read.
Result<std::vector<std::string>> names_in(const std::string &folder);

// A whole number in the given base (whole_number.h), after the blanks sysfs pads some attributes with.
std::optional<unsigned long> parse_number(const std::optional<std::string> &text, int base);

// What a symbolic link names, as it stands; nothing when it is no link or cannot be read.
std::optional<std::string> link_target(const std::string &link);

// The name of the driver bound to a device in sysfs; nothing when none is.
std::optional<std::string> driver_of(const std::string &device);

}  // namespace ftd2xx_linux::kernel_files
