#pragma once

// Answers the first argument `--help` or `-h` with a short usage and `--version` with the version,
// before anything is listed, opened or sent; these exact words only, any other argument being
// the channel value. True when it answered.
bool answered_help_or_version(int argc, char *argv[]);
