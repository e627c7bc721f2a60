/*
 * Judges the fact lines of the model's report, each function looking up the lines it needs by name
 * and passing what is wrong to problem(). A problem does not end a function, so one call can raise
 * several. judge_chip is the broad check of line settings and modem lines and ends with
 * judge_no_faults. A line that must occur once goes through line_named, which raises its own
 * problem, so the tests of its fields are skipped when it is absent.
 */
#include "tests/qemu/chip_model/report.h"

#include "tests/qemu/chip_model/model_run.h"

namespace guest_check::chip_model {

void judge_no_faults(const std::vector<std::string> &report) {
    if (auto faults = line_named(report, "faults"))
        for (const char *fault : {"frames-cut", "bytes-cut", "frames-with-bytes-under-break", "bytes-under-break"})
            if (number(*faults, fault) != 0) problem(std::string("the chip reports ") + fault + "=" + (*faults)[fault]);
}

// Asks less than judge_chip: neither DTR nor the point in the run at which RTS changed is looked
// at.
void judge_rts_set_once(const std::vector<std::string> &report) {
    const auto changes = lines_named(report, "modem-change");
    if (changes.size() != 1 || changes[0].at("rts") != "1") problem("RTS was not set once after the first break");
}

void judge_chip(const std::vector<std::string> &report, unsigned breaks, bool unplugged) {
    if (auto line = line_named(report, "line-at-first-break")) {
        const double rate = number(*line, "rate");
        if (rate < dmx512_rate - 0.5 || rate > dmx512_rate + 0.5)
            problem("the chip decoded a bit rate of " + (*line)["rate"] + ", not " + std::to_string(dmx512::bit_rate));
        if ((*line)["bits"] != "8" || (*line)["parity"] != "0" || (*line)["stop"] != "2")
            problem("the chip's data format was not 8 data bits, no parity, 2 stop bits");
        if ((*line)["flow"] != "0") problem("the chip had flow control " + (*line)["flow"] + ", not none");
        if ((*line)["rts"] != "0") problem("RTS was not cleared before the first frame");
    }
    const auto changes = lines_named(report, "modem-change");
    // A run that ended normally changes the lines once, to RTS and DTR both set, after the last
    // break and once bytes of that frame have arrived: with 44 breaks, the line must say breaks=44
    // and bytes-since-break above 0. An unplugged run must show no change at all.
    if (unplugged) {
        if (!changes.empty()) problem("the modem lines changed after the first break of a run that failed");
    } else if (changes.size() != 1 || changes[0].at("rts") != "1" || changes[0].at("dtr") != "1" ||
               number(changes[0], "breaks") != breaks || number(changes[0], "bytes-since-break") <= 0) {
        problem(
            "after the first break the modem lines changed other than once, to RTS set after the last frame's bytes began to arrive");
    }
    judge_no_faults(report);
}

double cts_holding(const std::vector<std::string> &report, double least) {
    auto cts = line_named(report, "cts");
    if (!cts) return 0;
    const double holding = number(*cts, "holding-ms");
    if (holding < least)
        problem("the chip's CTS held its UART for " + (*cts)["holding-ms"] + " ms, not at least " +
                std::to_string(least));
    return holding;
}

// Between a frame's last packet and its break: about one a frame from a driver that sleeps until
// the break is due, more from one that asks for the break sooner and so has the kernel ask again a
// jiffy later. A count, not a time, so that the machine's speed plays no part in it.
constexpr double drain_askings_most = 1.4;

void judge_drain_askings(const std::vector<std::string> &report) {
    auto askings = line_named(report, "drain-polls");
    if (!askings) {
        problem("the model's report does not count the drain's askings");
    } else if (number(*askings, "mean") > drain_askings_most) {
        // to_string gives "1.400000", of which three characters leave "1.4".
        problem("the drain asked the chip " + (*askings)["mean"] + " times a frame on average, more than " +
                std::to_string(drain_askings_most).substr(0, 3));
    }
}

}  // namespace guest_check::chip_model
