// The driver operations over the kernel's own FTDI serial driver (ftdi_sio): the interfaces are
// its ttys, found through sysfs, and driven through termios2 and the tty ioctls. No libusb, no
// kernel driver to unbind, no root.
#include "driver/common/c_boundary.h"
#include "driver/common/operation_rules.h"
#include "driver/ftd2xx.h"
#include "driver/linux/enumeration.h"
#include "driver/linux/handles.h"
#include "driver/linux/line_settings.h"
#include "driver/linux/open_tty.h"
#include "driver/linux/opening.h"
#include "driver/linux/roots.h"
#include "driver/linux/trace.h"
#include "driver/linux/tty.h"
#include "driver/linux/usb_diagnosis.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ftd2xx_linux {
namespace {

using ftd2xx_common::guarded;

// Runs the operation on the open tty behind the handle. A failure is traced with the operation's name,
// and its errno is what the call leaves: 0 where the library refused.
template <typename Operation>
BOOL on_open_tty(const char *name, FT_HANDLE handle, Operation operation) noexcept {
    return guarded<BOOL>(0, [&]() -> BOOL {
        // The shared pointer is held until the operation ends, so a close from another thread
        // cannot take the tty away in the middle of it.
        std::shared_ptr<OpenInterface> open = find_open(handle);
        if (!open) {
            trace::note(std::string(name) + ": the handle is not open");
            return 0;
        }
        const Result<> result = operation(open->open_tty);
        if (result) return 1;
        trace::note(std::string(name) + " on " + open->tty + " failed: " + result.failure().reason);
        // Set after the trace, so that nothing done while tracing can change what the caller
        // reads.
        errno = result.failure().error;
        return 0;
    });
}

FT_STATUS count_interfaces(DWORD *count) {
    if (!count) return FT_INVALID_PARAMETER;
    std::shared_ptr<const Listing> listing = make_listing();
    if (!listing->readable) return FT_IO_ERROR;
    hint_at_no_interface(*listing);
    *count = static_cast<DWORD>(listing->interfaces.size());
    return FT_OK;
}

// The description or the serial number, as listed, of the interface by its index.
FT_STATUS answer_by_index(std::uintptr_t index, char *buffer, std::string ListedInterface::*text, std::size_t size) {
    if (!buffer) return FT_INVALID_PARAMETER;
    std::shared_ptr<const Listing> listing = last_listing();
    if (!listing->readable) return FT_IO_ERROR;
    const std::vector<ListedInterface> &found = listing->interfaces;
    if (index >= found.size()) {
        trace::note("FT_ListDevices: no interface has index " + std::to_string(index) + "; " +
                    std::to_string(found.size()) + " found");
        return FT_DEVICE_NOT_FOUND;
    }
    ftd2xx_common::copy_cut(found[index].*text, buffer, size);
    return FT_OK;
}

FT_STATUS describe_interface(std::uintptr_t index, char *buffer) {
    return answer_by_index(index, buffer, &ListedInterface::description, FT_DESCRIPTION_SIZE);
}

FT_STATUS number_interface(std::uintptr_t index, char *buffer) {
    return answer_by_index(index, buffer, &ListedInterface::serial_number, FT_SERIAL_NUMBER_SIZE);
}

// Whether the open's name is the interface's description, or its serial number when it has one.
bool named_by(const ListedInterface &interface, const std::string &name, ftd2xx_common::OpenBy by) {
    if (by == ftd2xx_common::OpenBy::description) return interface.description == name;
    return !interface.serial_number.empty() && interface.serial_number == name;
}

// The name is only compared with the interfaces found, never taken as a path. Of several that it
// names, the first listed is opened.
FT_HANDLE open_named(const std::string &name, ftd2xx_common::OpenBy by) {
    const bool by_serial_number = by == ftd2xx_common::OpenBy::serial_number;
    const std::string opening = std::string(by_serial_number ? "open serial number \"" : "open \"") + name + "\": ";
    std::shared_ptr<const Listing> listing = last_listing();
    if (!listing->readable) {
        trace::note(opening + "cannot list the interfaces: " + roots().sysfs +
                    "/class/tty: " + std::strerror(listing->error));
        return INVALID_HANDLE_VALUE;
    }
    const std::vector<ListedInterface> &found = listing->interfaces;
    auto match = std::find_if(found.begin(), found.end(),
                              [&](const ListedInterface &interface) { return named_by(interface, name, by); });
    if (match == found.end()) {
        trace::note(opening + "no interface found has this " + (by_serial_number ? "serial number" : "description"));
        return INVALID_HANDLE_VALUE;
    }
    Result<Descriptor> fd = open_listed(*match);
    if (!fd) {
        trace::note(opening + "cannot open " + match->node + " (" + match->tty + "): " + fd.failure().reason);
        errno = fd.failure().error;
        return INVALID_HANDLE_VALUE;
    }
    FT_HANDLE handle = register_open(std::make_shared<OpenInterface>(fd->release(), match->tty));
    if (handle == INVALID_HANDLE_VALUE) {
        trace::note(opening + "every handle has been given out");
        return INVALID_HANDLE_VALUE;
    }
    trace::note(opening + "opened " + match->node + " (" + match->tty + ")");
    return handle;
}

std::string hex(DWORD value) {
    // Room enough: "0x", at most eight digits for 32 bits, and the NUL make 11.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace
}  // namespace ftd2xx_linux

using namespace ftd2xx_linux;

extern "C" {

FT_API FT_STATUS FT_CALL FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags) {
    return guarded<FT_STATUS>(FT_IO_ERROR, [&] {
        return ftd2xx_common::answer_list_devices(
            pArg1, pArg2, Flags, [](DWORD *count, PVOID) { return count_interfaces(count); }, describe_interface,
            number_interface,
            [&] {
                trace::note("FT_ListDevices: flags " + hex(Flags) + " ask for a listing this library does not give");
            });
    });
}

FT_API FT_HANDLE FT_CALL FT_W32_CreateFile(LPCSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate,
                                           DWORD dwAttrsAndFlags, HANDLE hTemplate) {
    return guarded<FT_HANDLE>(INVALID_HANDLE_VALUE, [&] {
        const std::optional<ftd2xx_common::OpenBy> by =
            ftd2xx_common::supported_open(lpszName, dwAccess, dwShareMode, lpSecurityAttributes, dwCreate,
                                          dwAttrsAndFlags, hTemplate);
        if (!by) {
            trace::note(
                "FT_W32_CreateFile: only an open by description or serial number, for reading and writing, not shared, of an existing interface is supported");
            return INVALID_HANDLE_VALUE;
        }
        return open_named(lpszName, *by);
    });
}

FT_API BOOL FT_CALL FT_W32_CloseHandle(FT_HANDLE ftHandle) {
    // The last reference closes the tty: here, or when an operation still running on it ends.
    return guarded<BOOL>(0, [&]() -> BOOL {
        if (release_open(ftHandle)) return 1;
        trace::note("FT_W32_CloseHandle: the handle is not open");
        return 0;
    });
}

FT_API BOOL FT_CALL FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    return on_open_tty("FT_W32_GetCommState", ftHandle, [&](OpenTty &open_tty) -> Result<> {
        if (!lpftDcb) return refusal("no record given");
        Result<TtyMode> mode = tty::read_mode(open_tty.fd());
        // On failure the caller's record has not been touched; it is filled only from a mode that
        // was read whole.
        if (!mode) return mode.failure();
        *lpftDcb = settings_record_from_mode(*mode);
        return done;
    });
}

FT_API BOOL FT_CALL FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    return on_open_tty("FT_W32_SetCommState", ftHandle, [&](OpenTty &open_tty) -> Result<> {
        TtyMode mode;
        if (!lpftDcb) return refusal("no record given");
        // The translation comes before anything reaches the tty, so a record that is refused
        // leaves the line's settings as they were.
        if (!mode_from_settings_record(*lpftDcb, mode)) return refusal("the record asks for a line a tty cannot carry");
        return open_tty.apply_mode(mode);
    });
}

FT_API BOOL FT_CALL FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask) {
    // No transfer is ever pending on a handle without overlapped operations: the abort bits have
    // nothing to abort. The clear bits discard what is queued.
    return on_open_tty("FT_W32_PurgeComm", ftHandle, [&](OpenTty &open_tty) -> Result<> {
        if (!ftd2xx_common::is_purge_mask(dwMask)) return refusal("the mask has bits besides the four purge flags");
        // Each clear bit chooses one direction: a mask of 0x5, abort and clear for transmitting,
        // discards only on the transmit side. A mask of 0 passes the check and selects neither.
        return tty::discard(open_tty.fd(), dwMask & PURGE_TXCLEAR, dwMask & PURGE_RXCLEAR);
    });
}

FT_API BOOL FT_CALL FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc) {
    // The modem lines are set straight on the descriptor, while the break goes through OpenTty by
    // the same methods as FT_W32_SetCommBreak and FT_W32_ClearCommBreak, so both ways of asking
    // for it act alike. These cases match the codes is_escape_function accepts.
    return on_open_tty("FT_W32_EscapeCommFunction", ftHandle, [&](OpenTty &open_tty) -> Result<> {
        switch (dwFunc) {
        case SETRTS: return tty::set_modem_line(open_tty.fd(), tty::ModemLine::rts, true);
        case CLRRTS: return tty::set_modem_line(open_tty.fd(), tty::ModemLine::rts, false);
        case SETDTR: return tty::set_modem_line(open_tty.fd(), tty::ModemLine::dtr, true);
        case CLRDTR: return tty::set_modem_line(open_tty.fd(), tty::ModemLine::dtr, false);
        case SETBREAK: return open_tty.set_break();
        case CLRBREAK: return open_tty.clear_break();
        default: return refusal("no such escape function");
        }
    });
}

FT_API BOOL FT_CALL FT_W32_SetCommBreak(FT_HANDLE ftHandle) {
    return on_open_tty("FT_W32_SetCommBreak", ftHandle, [](OpenTty &open_tty) { return open_tty.set_break(); });
}

// Ends what FT_W32_SetCommBreak or the SETBREAK escape began.
FT_API BOOL FT_CALL FT_W32_ClearCommBreak(FT_HANDLE ftHandle) {
    return on_open_tty("FT_W32_ClearCommBreak", ftHandle, [](OpenTty &open_tty) { return open_tty.clear_break(); });
}

FT_API BOOL FT_CALL FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesWritten,
                                     LPOVERLAPPED lpOverlapped) {
    return on_open_tty("FT_W32_WriteFile", ftHandle, [&](OpenTty &open_tty) -> Result<> {
        // A null buffer is accepted when the size is 0. A refusal here leaves the caller's count
        // unwritten, as there may be nowhere to put it.
        if (!lpBytesWritten || lpOverlapped || (!lpBuffer && nBufferSize > 0))
            return refusal("no count, no bytes, or an overlapped record given");
        std::size_t accepted = 0;
        const auto *bytes = static_cast<const std::uint8_t *>(lpBuffer);
        // An empty write succeeds with a count of 0 without reaching the tty.
        Result<> written = nBufferSize == 0 ? Result<>(done) : open_tty.write(bytes, nBufferSize, accepted);
        *lpBytesWritten = static_cast<DWORD>(accepted);
        // The count has been stored by now whether the write succeeded or not, so the caller
        // should read it on failure too.
        return written;
    });
}

}  // extern "C"
