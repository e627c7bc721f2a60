// On Windows the tool loads FTD2XX.dll itself, at the first need, rather than have the system
// load it at the start: without the vendor's driver installed, --help and --version still work
// and a run can say what is missing. Linux links our libftd2xx.so, which travels with the tool.
#pragma once

#include <string>

enum class Ftd2xxLoading { loaded, not_found, operation_missing };

struct Ftd2xxLibrary {
    Ftd2xxLoading loading;
    // The system's error code for the last folder tried, when not found.
    unsigned long status;
    // When an operation is missing: the library's path and the first operation it lacks.
    std::string path;
    const char *operation;
};

// Loads FTD2XX.dll, once, from the program's own folder or else the system folder, never from
// the current folder or the PATH, and finds each operation by its published name. The driver's
// operations may be called only once this has said loaded.
const Ftd2xxLibrary &ftd2xx_library();
