// The device handles of open interfaces (see driver/common/handle_table.h).
#pragma once

#include "driver/ftd2xx.h"
#include "driver/linux/open_tty.h"

#include <memory>
#include <string>
#include <utility>

namespace ftd2xx_linux {

struct OpenInterface {
    OpenInterface(int fd, std::string tty_name) : tty(std::move(tty_name)), open_tty(fd, tty) {}

    std::string tty;  // the kernel's name of its tty, for the trace
    OpenTty open_tty;
};

// INVALID_HANDLE_VALUE once every handle has been given.
FT_HANDLE register_open(std::shared_ptr<OpenInterface> open);

// Nothing for a handle that is not open. The tty stays open while a caller holds it.
std::shared_ptr<OpenInterface> find_open(FT_HANDLE handle);
std::shared_ptr<OpenInterface> release_open(FT_HANDLE handle);

}  // namespace ftd2xx_linux
