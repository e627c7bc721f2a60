// The chip model's report judged: the line the chip decoded, its modem lines, the faults it found,
// how long CTS held its UART and how often the drain asked whether its transmitter was empty.
#pragma once

#include <string>
#include <vector>

namespace guest_check::chip_model {

// Nothing cut, nothing written under a break.
void judge_no_faults(const std::vector<std::string> &report);

void judge_rts_set_once(const std::vector<std::string> &report);

// The line as the chip decoded it at the first break, and the modem lines around the frames.
void judge_chip(const std::vector<std::string> &report, unsigned breaks, bool unplugged);

// How long the chip's CTS held its UART (low under RTS/CTS flow control), in ms; with `least`, a
// problem when it was shorter.
double cts_holding(const std::vector<std::string> &report, double least);

// The drain's askings of the chip whether its transmitter is empty, no more than a driver that
// sleeps until the break is due makes.
void judge_drain_askings(const std::vector<std::string> &report);

}  // namespace guest_check::chip_model
