// The run of escape_lines, which calls each escape function of our libftd2xx.so: the chip saw
// each on its lines.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/model_run.h"

#include <cstdlib>

namespace guest_check::chip_model {
namespace {

// escape_lines made a break of 5 ms, cleared RTS and set it, cleared DTR and set it, and made
// another break of 5 ms, each call 5 ms after the last: the chip saw each on its lines.
void judge_escapes(const std::string &run, const std::vector<std::string> &report,
                   const std::vector<std::string> &summary) {
    const std::string output = read_file(run + "/output");
    if (!output.empty() || std::atoi(read_file(run + "/status").c_str()) != 0)
        problem("escape_lines ended with status " + read_file(run + "/status") + " and printed \"" + visible(output) +
                "\"");
    if (auto first = line_named(report, "line-at-first-break");
        first && ((*first)["rts"] != "1" || (*first)["dtr"] != "1"))
        problem("RTS and DTR were not both set at the first break");
    std::string changes;
    for (const auto &change : lines_named(report, "modem-change"))
        changes += " rts=" + change.at("rts") + ",dtr=" + change.at("dtr") + "@" + change.at("breaks");
    if (changes != " rts=0,dtr=1@1 rts=1,dtr=1@1 rts=1,dtr=0@1 rts=1,dtr=1@1")
        problem("after the first break the modem lines went" + changes +
                ", not RTS cleared and set, then DTR, all before the second");
    const auto frames = lines_named(summary, "frame");
    if (frames.size() != 2) problem(std::to_string(frames.size()) + " breaks on the line, not 2");
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (number(frames[i], "break") < 4000)
            problem("break " + std::to_string(i + 1) + " lasted " + frames[i].at("break") + ", not 5 ms");
}

}  // namespace

int check_escapes(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_escapes(run.folder, model.report, model.summary);
    return verdict(
        "escapes: the chip saw each escape function on its lines: two breaks of 5 ms, RTS and DTR each cleared and set.\n");
}

}  // namespace guest_check::chip_model
