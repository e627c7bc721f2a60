#pragma once

// The usage, for --help and -h, and the version, for --version: a person reaching for either on a
// live rig must not black it out, so nothing is listed, opened or sent.
void print_usage();
void print_version();
