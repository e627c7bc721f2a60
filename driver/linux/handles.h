// The device handles of open ports (see driver/common/handle_table.h).
#pragma once

#include "driver/ftd2xx.h"
#include "driver/linux/open_tty.h"

#include <memory>
#include <string>
#include <utility>

namespace ftd2xx_linux {

struct OpenPort {
    OpenPort(int fd, std::string tty_name) : tty(std::move(tty_name)), port(fd, tty) {}

    std::string tty;  // the kernel's name of its tty, for the trace
    Port port;
};

// INVALID_HANDLE_VALUE once every handle has been given.
FT_HANDLE register_port(std::shared_ptr<OpenPort> open);

// Nothing for a handle that is not open. The port stays open while a caller holds it.
std::shared_ptr<OpenPort> find_port(FT_HANDLE handle);
std::shared_ptr<OpenPort> release_port(FT_HANDLE handle);

}  // namespace ftd2xx_linux
