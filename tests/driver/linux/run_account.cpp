/*
 * Reads the figures with one sscanf and compares the rest of the line itself, since its wording
 * depends on the last figure.
 */
#include "tests/driver/linux/run_account.h"

#include <cstdio>

std::optional<RunAccount> run_account(const std::string &line) {
    RunAccount read;
    int used = 0;
    const int fields = std::sscanf(
        line.c_str(),
        "libftd2xx: %*[^:]: closed after %u frames, %lf frames a second, from break to break %lf to %lf ms; breaks held %lf to %lf ms, marks after break %lf to %lf ms; %u break%n",
        &read.frames, &read.rate, &read.least_period, &read.most_period, &read.least_break, &read.most_break,
        &read.least_mark, &read.most_mark, &read.late, &used);
    if (fields != 9) return std::nullopt;
    // When "break" did not match, used is still 0 and the whole line is compared, which fails.
    if (line.substr(static_cast<std::size_t>(used)) != (read.late == 1 ? " a jiffy late" : "s a jiffy late"))
        return std::nullopt;
    return read;
}
