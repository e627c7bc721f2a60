// The key and unplug runs: dmxtest sent frames of one value until the model typed the key or
// pulled itself out; what it printed and its exit status against what the chip decoded and put
// on its line. With "waveform", the model wrote its line as a waveform too, which must tell of the
// frames the receiver's summary lists.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/driver_figures.h"
#include "tests/qemu/chip_model/model_run.h"
#include "tests/qemu/chip_model/printed.h"
#include "tests/qemu/chip_model/report.h"
#include "tests/qemu/chip_model/summary.h"
#include "tests/qemu/chip_model/waveform.h"

#include <cstdio>

namespace guest_check::chip_model {
namespace {

void print_frames_run(const Run &run, const Printed &printed, unsigned breaks, bool unplugged) {
    const std::string frame_bytes = std::to_string(dmx512::largest_frame);
    std::printf(
        "%s on the %s model: dmxtest printed %u progress messages%s; the chip decoded %u baud, 8N2, no flow control, and its line carried %u breaks of at least %.0f us, each followed by a mark of at least %.0f us and %s; RTS cleared before the first frame%s.\n",
        run.mode.c_str(), run.chip.c_str(), printed.frames,
        unplugged ? (", then \"" + printed.failure.substr(0, printed.failure.size() - 1) + "\"").c_str() : "",
        static_cast<unsigned>(dmx512::bit_rate), breaks, break_floor_us, mark_floor_us,
        (unplugged ? "whole frames of " + frame_bytes + " bytes but the one the unplug cut short"
                   : "a whole frame of " + frame_bytes + " bytes")
            .c_str(),
        unplugged ? ", never set again" : " and set after the last");
}

}  // namespace

// The model typed the key after FRAMES breaks: every frame the tool began reached the line whole,
// the driver's traced figures agree with the chip's and its own waits were long enough; with
// "waveform", the model's waveform tells of the same frames.
int check_key(const Run &run) {
    const ModelRun model = read_model_run(run);
    const Printed printed = judge_output(run, model.product, false);
    const unsigned complete = judge_frames(model.summary, run.value, false);
    judge_figures(run.folder, model.summary);
    const unsigned breaks = static_cast<unsigned>(lines_named(model.summary, "frame").size());
    judge_chip(model.report, breaks, false);
    judge_driver_waits(run.folder, breaks);
    judge_drain_askings(model.report);
    if (run.with("waveform")) judge_waveform(run.folder, model.summary);
    if (breaks != printed.frames || complete != printed.frames)
        problem(std::to_string(printed.frames) + " frames reported, " + std::to_string(breaks) + " breaks and " +
                std::to_string(complete) + " whole frames at the chip");
    if (!none_found()) return 1;
    print_frames_run(run, printed, breaks, false);
    if (run.with("waveform"))
        std::printf("key: the waveform shows the same %u breaks, marks after break and slots as the summary.\n",
                    breaks);
    return 0;
}

// The model pulled itself out during the frame of break FRAMES: the tool's next call failed.
int check_unplug(const Run &run) {
    const ModelRun model = read_model_run(run);
    const Printed printed = judge_output(run, model.product, true);
    const unsigned complete = judge_frames(model.summary, run.value, true);
    const unsigned breaks = static_cast<unsigned>(lines_named(model.summary, "frame").size());
    judge_chip(model.report, breaks, true);
    if (breaks != run.frames)
        problem(std::to_string(breaks) + " breaks reached the chip, not " + std::to_string(run.frames));
    if (printed.frames != breaks && printed.frames != breaks + 1)
        problem(std::to_string(printed.frames) + " frames begun by the tool for " + std::to_string(breaks) +
                " breaks at the chip");
    if (complete + 1 < breaks)
        problem("only " + std::to_string(complete) + " whole frames of " + std::to_string(breaks));
    if (!none_found()) return 1;
    print_frames_run(run, printed, breaks, true);
    return 0;
}

}  // namespace guest_check::chip_model
