// The chosen runs: two chips of one product string, the first plugged in with the serial number
// DMX00001, the second with DMX00002; dmxtest, told by --device to take the second, by its index
// or its serial number, listed both with their serial numbers, sent FRAMES frames to the second's
// line as a counted run does, and none to the first's.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/model_run.h"

#include <cstdlib>

namespace guest_check::chip_model {
namespace {

constexpr const char *other_serial_number = "DMX00001", *chosen_serial_number = "DMX00002";

// The chip that was not chosen: its model ended well, and its line carried no frame, nor was its
// tty ever opened.
void judge_other_chip(const Run &run) {
    const std::vector<std::string> summary = lines_of(read_file(run.folder + "/other-summary.txt"));
    const std::vector<std::string> report = lines_of(read_file(run.folder + "/other-report.txt"));
    const std::string errors = read_file(run.folder + "/other-model.err");
    if (!errors.empty()) problem("the other chip's model printed: " + errors);
    if (std::atoi(read_file(run.folder + "/other-model.status").c_str()) != 0)
        problem("the other chip's model did not end with status 0");
    const auto frames = lines_named(summary, "frame");
    if (!frames.empty())
        problem("the chip not chosen saw " + std::to_string(frames.size()) + " frames, the first " +
                frames.front().at("values"));
    if (auto total = line_named(summary, "total frames"); total && number(*total, "frames") != 0)
        problem("the chip not chosen counted frames=" + (*total)["frames"]);
    // "line-at-first-break none", without fields, when no break came.
    if (auto line = line_named(report, "line-at-first-break"); line && !line->empty())
        problem("the chip not chosen had a break");
    // ftdi_sio sets the line up as its tty opens: no bit rate or data format asked, no open.
    if (auto requests = line_named(report, "requests");
        requests && (number(*requests, "baud-rate") != 0 || number(*requests, "data") != 0))
        problem("the chip not chosen was asked for a bit rate " + (*requests)["baud-rate"] +
                " times and a data format " + (*requests)["data"] + " times: its tty was opened");
}

}  // namespace

int check_chosen(const Run &run) {
    const ModelRun model = read_model_run(run);
    const std::string listing = "Number of devices: 2\nDevice 0: " + model.product + ", serial number " +
                                other_serial_number + "\nDevice 1: " + model.product + ", serial number " +
                                chosen_serial_number + "\n";
    const unsigned breaks = judge_counted_run(run, model, listing);
    judge_other_chip(run);
    return verdict("chosen on two " + run.chip +
                   " models of one product string: dmxtest --device=" + run.tool_option("device").value_or("none") +
                   " listed both with their serial numbers and sent " + std::to_string(breaks) + " frames to " +
                   chosen_serial_number + ", each whole, and none to " + other_serial_number + ".\n");
}

}  // namespace guest_check::chip_model
