// The counted runs: dmxtest stopped itself after FRAMES frames (--frames) of the shape, timing and
// pattern its own options asked for, each of which the chip saw as asked.
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/chip_model/model_run.h"
#include "tests/qemu/chip_model/printed.h"
#include "tests/qemu/chip_model/report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace guest_check::chip_model {
namespace {

// What the rig adds to a break or a mark after break at the chip, above what the tool waited: each
// spans at most two of the rig's control transfers, which take up to 16.6 ms on 5.10, the slowest
// guest (docs/chip-model.md has each guest's).
constexpr double rig_latency_us = 2 * 16'600;

// What a counted run asked of dmxtest, by its options; DMX512's own where it gave none.
struct Asked {
    double break_us = break_floor_us, mab_us = mark_floor_us;
    std::optional<double> rate;
    unsigned slots = full_slots, start_code = dmx512::null_start_code;
    std::vector<unsigned> channels;      // the channels the frames light, in order
    std::optional<double> walk_seconds;  // each of them lit in turn for so long
};

// "1-4,10": the channels, in order; a mistaken list is a problem.
std::vector<unsigned> channel_list(const std::string &text, unsigned slots) {
    std::vector<bool> chosen(slots + 1);
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        unsigned first = 0, last = 0;
        const int read = std::sscanf(item.c_str(), "%u-%u", &first, &last);
        if (read == 1) last = first;
        if (read < 1 || first < 1 || first > last || last > slots) {
            problem("the channel list " + text + " of the run is not one of 1 to " + std::to_string(slots));
            return {};
        }
        for (unsigned channel = first; channel <= last; ++channel) chosen[channel] = true;
    }
    std::vector<unsigned> channels;
    for (unsigned channel = 1; channel <= slots; ++channel)
        if (chosen[channel]) channels.push_back(channel);
    return channels;
}

Asked asked_of(const Run &run) {
    Asked asked;
    const auto given = [&](const char *name) { return run.tool_option(name); };
    if (auto time = given("break")) asked.break_us = std::atof(time->c_str());
    if (auto time = given("mab")) asked.mab_us = std::atof(time->c_str());
    if (auto rate = given("rate")) asked.rate = std::atof(rate->c_str());
    if (auto slots = given("slots")) asked.slots = static_cast<unsigned>(std::atoi(slots->c_str()));
    if (auto code = given("start-code")) asked.start_code = static_cast<unsigned>(std::atoi(code->c_str()));
    if (auto walk = given("walk")) asked.walk_seconds = std::atof(walk->c_str());
    asked.channels = channel_list(given("channels").value_or("1-" + std::to_string(asked.slots)), asked.slots);
    return asked;
}

// Levels as the receiver's summary writes them, in runs of one level: "00*2,80*1,00*509".
std::string byte_runs(const std::vector<unsigned> &levels) {
    std::string runs;
    for (std::size_t first = 0; first < levels.size();) {
        std::size_t end = first;
        while (end < levels.size() && levels[end] == levels[first]) ++end;
        char run[32];
        std::snprintf(run, sizeof run, "%s%02x*%zu", runs.empty() ? "" : ",", levels[first], end - first);
        runs += run;
        first = end;
    }
    return runs;
}

// The one channel a frame lights, its slots written as runs "00*2,80*1,00*509": none when
// another slot than that channel's has a level, or it has not the value.
std::optional<unsigned> lit_channel(const std::string &values, unsigned value) {
    const auto lit = text_files::lit_slots(values);
    if (!lit || lit->size() != 1 || lit->begin()->second != value) return std::nullopt;
    return lit->begin()->first;
}

// The channels lit one at a time, in the order asked and round again from the first, each for a
// run of frames that begins, at the chip, the walk's time after the last one began, within a
// period from break to break.
void judge_walk(const std::vector<Fields> &frames, const Asked &asked, const std::vector<unsigned> &printed,
                unsigned value, double period_us) {
    double at_us = 0, run_began_us = 0;
    std::size_t place = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::optional<unsigned> lit = lit_channel(frames[i].at("values"), value);
        const std::string which = "frame " + std::to_string(i + 1);
        if (!lit) {
            problem(which + " lights not one channel at " + std::to_string(value) + ": " + frames[i].at("values"));
            return;
        }
        if (i < printed.size() && printed[i] != *lit)
            problem(which + " lights channel " + std::to_string(*lit) + ", its progress message says " +
                    std::to_string(printed[i]));
        if (i > 0 && *lit != asked.channels[place]) {
            const unsigned ended = asked.channels[place];
            place = (place + 1) % asked.channels.size();
            const double took_us = at_us - run_began_us;
            if (std::abs(took_us - *asked.walk_seconds * 1e6) > period_us)
                problem("channel " + std::to_string(ended) + " was lit for " + std::to_string(took_us / 1000) +
                        " ms at the chip, not " + std::to_string(*asked.walk_seconds * 1000) + " ms within a period");
            run_began_us = at_us;
        }
        if (*lit != asked.channels[place]) {
            problem(which + " lights channel " + std::to_string(*lit) + ", not " +
                    std::to_string(asked.channels[place]) + " next in the walk");
            return;
        }
        at_us += number(frames[i], "break-to-break");
    }
}

// Each frame as asked at the chip: its slots and start code, a break and a mark after break at
// least as long and no more than the rig's latency longer, its channels at the value, no period
// under DMX512's least from break to break; and in all the frames begun at the rate asked, within
// 1 %.
void judge_asked_frames(const std::vector<std::string> &summary, const Asked &asked, unsigned value,
                        const std::vector<unsigned> &printed) {
    const auto frames = lines_named(summary, "frame");
    char each[32];
    std::snprintf(each, sizeof each, "%02x", asked.start_code);
    std::vector<unsigned> levels(asked.slots);
    for (unsigned channel : asked.channels) levels[channel - 1] = value;
    const std::string values = byte_runs(levels);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto &frame = frames[i];
        const std::string which = "frame " + std::to_string(i + 1);
        if (frame.count("reject")) problem(which + " rejected: " + frame.at("reject"));
        if (number(frame, "slots") != asked.slots || frame.at("start") != each)
            problem(which + " has " + frame.at("slots") + " slots behind start code " + frame.at("start") + ", not " +
                    std::to_string(asked.slots) + " behind " + each);
        if (!asked.walk_seconds && frame.at("values") != values)
            problem(which + " carries " + frame.at("values") + ", not " + values);
        for (auto [name, least] : {std::pair{"break", asked.break_us}, std::pair{"mab", asked.mab_us}})
            if (number(frame, name) < least || number(frame, name) > least + rig_latency_us)
                problem(which + " had a " + name + " of " + frame.at(name) + ", not " + std::to_string(least) +
                        " us to " + std::to_string(least + rig_latency_us) + " us");
    }
    auto periods = line_named(summary, "total break-to-break");
    if (!periods) return;
    const double least_us = number(*periods, "min"), floor_us = dmx512::least_break_to_break.count();
    if (least_us < floor_us)
        problem("a period from break to break of " + std::to_string(least_us) + " us at the chip, under DMX512's " +
                std::to_string(floor_us) + " us");
    const double mean_us = number(*periods, "mean");
    if (asked.rate && std::abs(mean_us - 1e6 / *asked.rate) > 0.01 * 1e6 / *asked.rate)
        problem("the frames began " + std::to_string(1e6 / mean_us) + " a second at the chip, not " +
                std::to_string(*asked.rate) + " within 1 %");
    if (asked.walk_seconds && !asked.channels.empty()) judge_walk(frames, asked, printed, value, mean_us);
}

}  // namespace

unsigned judge_counted_run(const Run &run, const ModelRun &model, const std::string &listing) {
    const Asked asked = asked_of(run);
    const std::vector<unsigned> printed = judge_counted_output(run, listing, asked.walk_seconds.has_value());
    const unsigned breaks = static_cast<unsigned>(lines_named(model.summary, "frame").size());
    if (breaks != run.frames)
        problem(std::to_string(breaks) + " breaks at the chip, not " + std::to_string(run.frames));
    judge_asked_frames(model.summary, asked, run.value, printed);
    judge_chip(model.report, breaks, false);
    return breaks;
}

// dmxtest stopped itself after FRAMES frames (--frames) of the shape and timing its options
// asked for, each of which the chip saw as asked; then it set RTS and closed the interface.
int check_counted(const Run &run) {
    const ModelRun model = read_model_run(run);
    const unsigned breaks = judge_counted_run(run, model, listing_of_one(model.product));
    std::string options;
    for (const std::string &option : run.options) options += " " + option;
    return verdict("counted on the " + run.chip + " model: dmxtest sent " + std::to_string(breaks) +
                   " frames and stopped with RTS set; the chip saw each as" + options +
                   " asked, breaks and marks after break at most " + std::to_string(static_cast<int>(rig_latency_us)) +
                   " us longer" + (asked_of(run).rate ? ", the rate within 1 %" : "") + ".\n");
}

}  // namespace guest_check::chip_model
