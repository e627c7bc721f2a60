/*
 * Ties device handles to open interfaces through one table for the whole process, built at its
 * first use, which registering, finding and releasing all share.
 */
#include "driver/linux/handles.h"

#include "driver/common/handle_table.h"

namespace ftd2xx_linux {
namespace {

ftd2xx_common::HandleTable<OpenInterface> &open_interfaces() {
    static ftd2xx_common::HandleTable<OpenInterface> table;
    return table;
}

}  // namespace

FT_HANDLE register_open(std::shared_ptr<OpenInterface> open) { return open_interfaces().add(std::move(open)); }

std::shared_ptr<OpenInterface> find_open(FT_HANDLE handle) { return open_interfaces().find(handle); }

std::shared_ptr<OpenInterface> release_open(FT_HANDLE handle) { return open_interfaces().remove(handle); }

}  // namespace ftd2xx_linux
