// The live runs: the model typed a live run's keys at the guest's console, Right after FRAMES
// breaks, Up ten breaks later and q ten after that; each changed the frames at the chip from the
// next frame on, or the one after, which the typing on the emulated console may make it.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/model_run.h"
#include "tests/qemu/chip_model/report.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace guest_check::chip_model {
namespace {

using Lit = std::map<unsigned, unsigned>;

// The first frame, counted from 1, from which on the frames light what is asked; 0 when none does.
std::size_t first_lighting(const std::vector<Lit> &frames, const Lit &asked, std::size_t from) {
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i] == asked) return i + 1;
    return 0;
}

void judge_change(const std::vector<Lit> &frames, const Lit &asked, std::size_t typed_after, const char *key) {
    const std::size_t first = first_lighting(frames, asked, typed_after);
    if (first != typed_after + 1 && first != typed_after + 2)
        problem(std::string(key) + ", typed once break " + std::to_string(typed_after) +
                " had begun, showed from frame " + std::to_string(first) +
                " at the chip, not the next or the one after");
}

}  // namespace

int check_live(const Run &run) {
    const ModelRun model = read_model_run(run);
    std::vector<Lit> frames;
    for (const Fields &frame : lines_named(model.summary, "frame"))
        frames.push_back(text_files::lit_slots(frame.at("values")).value_or(Lit{}));
    const Lit first = {{10, run.value}}, stepped = {{11, run.value}}, raised = {{11, run.value + 1}};
    if (frames.empty() || frames.front() != first)
        problem("the first frame at the chip does not light channel 10 alone");
    judge_change(frames, stepped, run.frames, "Right");
    judge_change(frames, raised, run.frames + 10, "Up");
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i] != first && frames[i] != stepped && frames[i] != raised)
            problem("frame " + std::to_string(i + 1) + " at the chip lights what no key asked for");
    if (frames.size() < run.frames + 20 || frames.size() > run.frames + 22)
        problem(std::to_string(frames.size()) + " breaks at the chip, where q came once break " +
                std::to_string(run.frames + 20) + " had begun");
    const std::string status = read_file(run.folder + "/status");
    if (std::atoi(status.c_str()) != 0) problem("exit status " + status + ", not 0");
    judge_chip(model.report, static_cast<unsigned>(frames.size()), false);
    return verdict("live on the " + run.chip + " model: the keys typed at the guest's console stepped the walk to " +
                   "channel 11 and raised it to " + std::to_string(run.value + 1) +
                   ", each from the next frame at the chip or the one after, and q stopped the run with RTS set.\n");
}

}  // namespace guest_check::chip_model
