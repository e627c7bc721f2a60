// The runs with the chip's CTS off under CTS flow control on the tty: held off from the start in a
// stalled run, the key typed once the driver's trace had said that the output stood still; off
// once for a while mid-run in the recover and pause runs.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/model_run.h"
#include "tests/qemu/chip_model/printed.h"
#include "tests/qemu/chip_model/report.h"
#include "tests/qemu/chip_model/summary.h"

#include <cstdlib>

namespace guest_check::chip_model {
namespace {

// What the driver traces once the output has stood still for its bound.
const std::string stall_traced =
    "libftd2xx: ttyUSB0: the output has not moved for 1000 ms (CTS flow control is on and CTS is not asserted); the tty cannot discard its ";

// CTS held off with CTS flow control on the tty: the writes fell short, the key still stopped the
// run with status 0 and RTS set, nothing reached the line out of order, and the driver said why.
void judge_stalled(const std::string &run, const std::vector<std::string> &report,
                   const std::vector<std::string> &summary, const std::string &product, unsigned value) {
    if (judge_progress(run, product, value).short_writes == 0)
        problem("no \"Only %u bytes written!\" among the progress messages");
    // The driver gave up on the output after 1000 ms of it standing still.
    cts_holding(report, 1000);
    judge_rts_set_once(report);
    judge_no_faults(report);
    if (auto total = line_named(summary, "total frames")) judge_receiver_counts(*total);
    const std::string trace = read_file(run + "/trace");
    for (const std::string &said : {stall_traced, std::string("; the close goes on in the background\n")})
        if (trace.find(said) == std::string::npos) problem("the trace does not say \"" + said + "\"");
    const std::string key_errors = read_file(run + "/key.err");
    if (!key_errors.empty()) problem("key_when_printed printed: " + key_errors);
    // The key ends the run soon, not after the 30 s that the tty's close would wait on the output.
    const double typed = std::atof(read_file(run + "/key-typed").c_str());
    const double ended = std::atof(read_file(run + "/ended").c_str());
    if (typed <= 0 || ended - typed > 10)
        problem("dmxtest ended " + std::to_string(ended - typed) + " s after the key was typed, not within 10 s");
}

// CTS went off once, under CTS flow control, for `off_ms`: in a recover run for longer than the
// driver's bound, mid-frame, so that the driver gave up on the output, traced that once, and made
// no break and wrote nothing until it had left; in a pause run for less, at a frame's end, so that
// the driver only waited. Either way every frame at the chip is whole behind a break of its own,
// the frames after the pause too, and the key stopped the run with status 0 and RTS set.
void judge_cts_off(const std::string &run, const std::vector<std::string> &report,
                   const std::vector<std::string> &summary, const std::string &product, unsigned value, bool recover,
                   double off_ms) {
    const Progress progress = judge_progress(run, product, value);
    const double holding = cts_holding(report, off_ms * 0.9);
    if (holding > off_ms * 1.5)
        problem("the chip's CTS held its UART for " + std::to_string(holding) + " ms, not about " +
                std::to_string(off_ms));
    const unsigned complete = judge_frames(summary, value, false);
    const unsigned breaks = static_cast<unsigned>(lines_named(summary, "frame").size());
    if (recover ? progress.short_writes == 0 : progress.short_writes != 0)
        problem(std::to_string(progress.short_writes) + " short writes among the progress messages");
    if (complete != breaks || breaks + progress.short_writes != progress.frames)
        problem(std::to_string(progress.frames) + " frames reported with " + std::to_string(progress.short_writes) +
                " short writes, " + std::to_string(breaks) + " breaks and " + std::to_string(complete) +
                " whole frames at the chip");
    judge_rts_set_once(report);
    judge_no_faults(report);
    const std::string trace = read_file(run + "/trace");
    const auto first = trace.find("has not moved");
    const bool told_once = first != std::string::npos && trace.find("has not moved", first + 1) == std::string::npos;
    if (recover && (!told_once || trace.find(stall_traced) == std::string::npos))
        problem("the trace does not say once \"" + stall_traced + "\": \"" + visible(trace) + "\"");
    if (!recover && (first != std::string::npos || trace.find(", then none for ") != std::string::npos))
        problem("the driver traced a stall: \"" + visible(trace.substr(trace.find("libftd2xx: ttyUSB0: the"))) + "\"");
}

}  // namespace

int check_stalled(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_stalled(run.folder, model.report, model.summary, model.product, run.value);
    return verdict(
        "stalled on the " + run.chip +
        " model: with CTS held off under CTS flow control, dmxtest's writes fell short, a key stopped it with status 0 and RTS set, and the driver's trace said why.\n");
}

// CTS off once under CTS flow control: for 1.5 s mid-frame in a recover run, 0.5 s at a frame's end in a pause run.
int check_cts_off(const Run &run) {
    const bool recover = run.mode == "recover";
    const ModelRun model = read_model_run(run);
    judge_cts_off(run.folder, model.report, model.summary, model.product, run.value, recover, recover ? 1500 : 500);
    return verdict(
        run.mode + " on the " + run.chip + " model: " +
        (recover
             ? "CTS off for 1.5 s mid-frame under CTS flow control, the driver traced the stall once and made no break until the output had left"
             : "CTS off for 0.5 s at a frame's end under CTS flow control, the driver waited and traced nothing") +
        "; every frame reached the line whole behind a break, the ones after it too.\n");
}

}  // namespace guest_check::chip_model
