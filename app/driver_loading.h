#pragma once

// Whether the driver library is there to be called; when it is not, says so in one line: which
// library is missing and where a user gets it, or which operation it lacks.
bool driver_library_found();
