#include "driver/linux/handles.h"

#include "driver/common/handle_table.h"

namespace ftd2xx_linux {
namespace {

ftd2xx_common::HandleTable<OpenPort> &open_ports() {
    static ftd2xx_common::HandleTable<OpenPort> table;
    return table;
}

}  // namespace

FT_HANDLE register_port(std::shared_ptr<OpenPort> open) { return open_ports().add(std::move(open)); }

std::shared_ptr<OpenPort> find_port(FT_HANDLE handle) { return open_ports().find(handle); }

std::shared_ptr<OpenPort> release_port(FT_HANDLE handle) { return open_ports().remove(handle); }

}  // namespace ftd2xx_linux
