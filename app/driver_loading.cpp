/*
 * Turns the outcome that ftd2xx_library() holds into a yes or no for the caller, printing one line
 * for each way of failing listed here. On Windows, run_sequence.cpp asks this before it looks for
 * devices and ends with status_failed on false.
 */
#include "app/driver_loading.h"

#include "console/console.h"
#include "driver/common/text.h"
#include "driver/ftd2xx_loading.h"

namespace {

// Pointer size tells the build, not the system: a 32-bit build on 64-bit Windows still needs the
// 32-bit DLL.
constexpr const char *architecture = sizeof(void *) == 8 ? "64-bit" : "32-bit";

}  // namespace

bool driver_library_found() {
    const Ftd2xxLibrary &library = ftd2xx_library();
    const auto status = static_cast<unsigned>(library.status);
    const std::string path = ftd2xx_common::printable(library.path);
    switch (library.loading) {
    case Ftd2xxLoading::loaded: return true;
    case Ftd2xxLoading::not_found:
        console_print("FTDI D2XX driver (FTD2XX.dll) not found, status %u: get it from FTDI's D2XX Drivers page!\n",
                      status);
        return false;
    case Ftd2xxLoading::wrong_kind:
        console_print("FTDI D2XX driver %s is not a DLL for %s Windows, status %u: get the %s one from FTDI's D2XX "
                      "Drivers page!\n",
                      path.c_str(), architecture, status, architecture);
        return false;
    case Ftd2xxLoading::not_loaded:
        // Not every error has words of the system's.
        console_print("FTDI D2XX driver %s was found but failed to load, status %u%s%s!\n", path.c_str(), status,
                      library.reason.empty() ? "" : ": ", ftd2xx_common::printable(library.reason).c_str());
        return false;
    case Ftd2xxLoading::operation_missing:
        console_print("FTDI D2XX driver %s has no %s!\n", path.c_str(), library.operation);
        return false;
    }
    // Reached only by a loading value outside the cases above, which counts as not loaded and
    // prints nothing.
    return false;
}
