// The runs of careless_driver, which drives the model through usbfs as a careless driver would:
// the model reported each fault that program made, or CTS held the bytes it wrote.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/model_run.h"
#include "tests/qemu/chip_model/report.h"

namespace guest_check::chip_model {
namespace {

// What careless_driver wrote of what it did; that it did all of it is checked.
std::vector<std::string> careless_facts(const std::string &run) {
    const auto facts = lines_of(read_file(run + "/careless.txt"));
    if (facts.empty() || facts.back() != "done")
        problem("careless_driver did not finish: " + visible(read_file(run + "/output")));
    return facts;
}

// careless_driver's breaks, as the model numbers them: the line set up (1); a break-on that cut a
// frame, in the bounds careless_driver gives of the bytes cut, whose bytes not yet begun went on
// under it (2); 64 bytes written under a break (3); a break-on while the one byte of a write left
// (4), and one byte under a break (5); a frame of 512 bytes (6), ended by a break (7). It asked the
// modem status right after a write, once the bytes had left, and while the one byte left.
void judge_careless(const std::string &run, const std::vector<std::string> &report,
                    const std::vector<std::string> &summary) {
    const auto done = careless_facts(run);
    auto cut = line_named(done, "cut-bytes");
    auto busy = line_named(done, "status-after-write");
    auto idle = line_named(done, "status-after-leaving");
    auto one_byte = line_named(done, "one-byte-cut");
    auto leaving = line_named(done, "status-while-leaving");
    auto faults = line_named(report, "faults");
    if (!cut || !busy || !idle || !one_byte || !leaving || !faults) return;
    if (number(*one_byte, "within-us") >= number(*one_byte, "byte-us"))
        problem("careless_driver's break-on came " + (*one_byte)["within-us"] +
                " us after the one-byte write, after the byte had left");
    const auto by_break = lines_named(report, "fault");
    std::string seen;
    for (const auto &fault : by_break)
        seen += " " + fault.at("break") + ":" + fault.at("cut") + "/" + fault.at("under-break");
    const double bytes_cut = by_break.empty() ? -1 : number(by_break[0], "cut");
    // Of the bytes cut, all but the one leaving at the break-on had not begun.
    const double big_under = by_break.empty() ? -1 : number(by_break[0], "under-break");
    const bool as_made = by_break.size() == 4 && by_break[0].at("break") == "2" && bytes_cut >= number(*cut, "least") &&
                         bytes_cut <= number(*cut, "most") && (big_under == bytes_cut || big_under == bytes_cut - 1) &&
                         seen.substr(seen.find(' ', 1)) == " 3:0/64 4:1/0 5:0/1";
    if (!as_made)
        problem("the chip reports the faults by break (break:cut/under)" + seen + ", not 2:C/C or C-1 with C from " +
                (*cut)["least"] + " to " + (*cut)["most"] + ", 3:0/64, 4:1/0, 5:0/1");
    if (number(*faults, "frames-cut") != 2 || number(*faults, "bytes-cut") != bytes_cut + 1 ||
        number(*faults, "frames-with-bytes-under-break") != 3 || number(*faults, "bytes-under-break") != big_under + 65)
        problem("the chip's fault totals are not those of its faults by break: \"" +
                visible(lines_of(read_file(run + "/report.txt"))[0]) + "\"");
    if ((*busy)["thre"] != "0" || (*busy)["temt"] != "0")
        problem("right after a write the modem status had THRE or TEMT set");
    if ((*idle)["thre"] != "1" || (*idle)["temt"] != "1")
        problem("once the bytes had left the modem status had THRE or TEMT clear");
    if ((*leaving)["thre"] != "1" || (*leaving)["temt"] != "0")
        problem("while the last byte left the modem status did not have THRE set and TEMT clear");
    const auto frames = lines_named(summary, "frame");
    if (frames.size() != 7 || frames[5].at("slots") != "511")
        problem("the receiver did not list 7 frames, the 6th with 511 slots");
    if (auto total = line_named(summary, "total frames"))
        if (number(*total, "cut") != 2 || number(*total, "data-in-break") != 3)
            problem("the receiver counted cut=" + (*total)["cut"] + " and data-in-break=" + (*total)["data-in-break"] +
                    ", not 2 and 3");
}

// With CTS held off and RTS/CTS flow control on, careless_driver's write of 256 bytes did not
// end: the chip took a full buffer, 128 bytes, and no more, reported CTS off and the buffer and
// transmitter busy, and its line carried no byte after the break.
void judge_held(const std::string &run, const std::vector<std::string> &report,
                const std::vector<std::string> &summary) {
    const auto done = careless_facts(run);
    auto write = line_named(done, "write-of-256");
    auto status = line_named(done, "status");
    auto cts = line_named(report, "cts");
    if (!write || !status || !cts) return;
    if ((*write)["timed-out"] != "1") problem("the write of 256 bytes ended although CTS held the chip's buffer");
    if ((*status)["cts"] != "0" || (*status)["thre"] != "0" || (*status)["temt"] != "0")
        problem("the modem status did not show CTS off with THRE and TEMT clear");
    if ((*cts)["bytes-held"] != "128")
        problem("the chip reports CTS holding " + (*cts)["bytes-held"] + " bytes at the end, not 128");
    // From the flow control on, through the write's 500 ms, to the end.
    cts_holding(report, 500);
    const auto frames = lines_named(summary, "frame");
    if (frames.size() != 1 || frames[0].at("slots") != "0") problem("the line carried bytes, or not one break");
}

}  // namespace

int check_careless(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_careless(run.folder, model.report, model.summary);
    return verdict(
        "careless: the chip model reported the cut frames, the bytes cut, the bytes under breaks, by break and in all, the frame one byte short, and the busy transmitter right after a write and while its last byte left.\n");
}

int check_held(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_held(run.folder, model.report, model.summary);
    return verdict(
        "held: with CTS off and RTS/CTS flow control, the chip took 128 bytes and no more, and sent none.\n");
}

}  // namespace guest_check::chip_model
