// The processes that hold a file open, as /proc shows them to this user: the command names are
// the processes' own choice and are made printable.
#pragma once

#include <string>
#include <vector>

namespace ftd2xx_linux {

struct Holders {
    std::vector<std::string> processes;  // "812 (lights_daemon)", in the order /proc lists them
    unsigned unreadable = 0;             // processes whose open files this user may not read
};

Holders holders_of(const std::string &path);

// "process 812 (lights_daemon) holds /dev/bus/usb/001/002 open", or that none does or who could not be read.
std::string holders_text(const Holders &holders, const std::string &path);

}  // namespace ftd2xx_linux
