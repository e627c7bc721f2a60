// On Windows the tool loads FTD2XX.dll itself, at the first need, rather than have the system
// load it at the start: without the vendor's driver installed, --help and --version still work
// and a run can say what is missing. Linux links our libftd2xx.so, which travels with the tool.
#pragma once

#include <string>

// What the load found: a library with every operation; none in either folder; one that is no DLL
// of this program's architecture (a 32-bit one beside the 64-bit program, a file of another
// kind); one there that failed to load (a DLL it needs is missing, its start failed, a folder of
// that name); or one without an operation the tool calls.
enum class Ftd2xxLoading { loaded, not_found, wrong_kind, not_loaded, operation_missing };

struct Ftd2xxLibrary {
    Ftd2xxLoading loading;
    // The system's error code for the load, when it failed.
    unsigned long status;
    // Unless loaded or not found: the library's full path, UTF-8.
    std::string path;
    // When not loaded: why, in words, UTF-8, without a final full stop: the system's own, but
    // where the system names a missing module, which is then not the library but one it needs.
    std::string reason;
    // When an operation is missing: the first one the library lacks.
    const char *operation;
};

// Loads FTD2XX.dll, once, from the program's own folder or else the system folder, never from
// the current folder or the PATH, and finds each operation by its published name. The driver's
// operations may be called only once this has said loaded.
const Ftd2xxLibrary &ftd2xx_library();
