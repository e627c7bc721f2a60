// The line the Linux driver's close traces of a run, read back: "libftd2xx: TTY: closed after N
// frames, R frames a second, from break to break P to P ms; breaks held B to B ms, marks after
// break M to M ms; L breaks a jiffy late", times in ms. Nothing for any other line, or one without
// every figure.
#pragma once

#include <optional>
#include <string>

struct RunAccount {
    unsigned frames = 0, late = 0;
    double rate = 0, least_period = 0, most_period = 0, least_break = 0, most_break = 0, least_mark = 0, most_mark = 0;
};

std::optional<RunAccount> run_account(const std::string &line);
