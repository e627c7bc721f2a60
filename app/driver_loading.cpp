#include "app/driver_loading.h"

#include "console/console.h"
#include "driver/common/text.h"
#include "driver/ftd2xx_loading.h"

bool driver_library_found() {
    const Ftd2xxLibrary &library = ftd2xx_library();
    if (library.loading == Ftd2xxLoading::not_found) {
        console_print("FTDI D2XX driver (FTD2XX.dll) not found, status %u: get it from FTDI's D2XX Drivers page!\n",
                      static_cast<unsigned>(library.status));
        return false;
    }
    if (library.loading == Ftd2xxLoading::operation_missing) {
        console_print("FTDI D2XX driver %s has no %s!\n", ftd2xx_common::printable(library.path).c_str(),
                      library.operation);
        return false;
    }
    return true;
}
