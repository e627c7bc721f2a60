// The checkers of the runs on the FTDI chip model: what the tool printed and its exit status
// against what the chip decoded and put on its line (the model's report and the receiver's
// summary); or, for a run of careless_driver, that the model reported each fault that program
// made, or that CTS held the bytes it wrote. FRAMES is the number of breaks after which the model
// typed the key or pulled itself out. In a stalled run the chip held CTS off under CTS flow
// control, and the key came once the driver's trace had said that the output stood still. With
// "waveform", the model wrote its line as a waveform too, which must tell of the frames the
// receiver's summary lists.
#include "driver/common/dmx512.h"
#include "guest_check.h"
#include "guest_runs.h"
#include "tests/driver/linux/run_account.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace guest_check {
namespace {

constexpr double dmx512_rate = dmx512::bit_rate;
constexpr double break_floor_us = dmx512::least_break.count(), mark_floor_us = dmx512::least_mark_after_break.count();
constexpr unsigned full_slots = dmx512::most_slots;

// "name key=value key=value": the values by key.
std::map<std::string, std::string> fields(const std::string &line) {
    std::map<std::string, std::string> found;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        std::size_t equals = word.find('=');
        if (equals != std::string::npos) found[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return found;
}

std::vector<std::map<std::string, std::string>> lines_named(const std::vector<std::string> &lines,
                                                            const std::string &name) {
    std::vector<std::map<std::string, std::string>> found;
    for (const std::string &line : lines)
        if (line.rfind(name, 0) == 0 && line.size() > name.size() &&
            (line[name.size()] == ' ' || line[name.size()] == '='))
            found.push_back(fields(line));
    return found;
}

std::optional<std::map<std::string, std::string>> line_named(const std::vector<std::string> &lines,
                                                             const std::string &name) {
    auto found = lines_named(lines, name);
    if (found.size() != 1) {
        problem("not one \"" + name + "\" line but " + std::to_string(found.size()));
        return std::nullopt;
    }
    return found.front();
}

double number(const std::map<std::string, std::string> &values, const std::string &key) {
    auto found = values.find(key);
    return found == values.end() ? -1 : std::atof(found->second.c_str());
}

struct Printed {
    unsigned frames = 0;  // progress messages: frames begun
    std::string failure;  // the one failure message after them, if any
};

// What dmxtest printed: the device list, the value and at least FRAMES progress messages; then,
// unplugged, one failure of the transmit loop and status 255, else nothing and status 0.
Printed judge_output(const Run &run, const std::string &chip_product, bool unplugged) {
    Printed printed;
    const std::string output = read_file(run.folder + "/output");
    const int status = std::atoi(read_file(run.folder + "/status").c_str());
    const std::string header = "Number of devices: 1\nDevice 0: " + chip_product +
                               "\nSet DMX channel values to: " + std::to_string(run.value) + "\n";
    if (output.compare(0, header.size(), header) != 0) {
        problem("the output does not begin with the device list and the value: \"" + visible(output.substr(0, 200)) +
                "\"");
    } else {
        std::size_t at = header.size();
        printed.frames = progress_messages(output, at);
        printed.failure = judge_after_progress(output.substr(at), unplugged, status);
    }
    judge_frames_begun(printed.frames, run.frames);
    return printed;
}

void judge_no_faults(const std::vector<std::string> &report) {
    if (auto faults = line_named(report, "faults"))
        for (const char *fault : {"frames-cut", "bytes-cut", "frames-with-bytes-under-break", "bytes-under-break"})
            if (number(*faults, fault) != 0) problem(std::string("the chip reports ") + fault + "=" + (*faults)[fault]);
}

void judge_rts_set_once(const std::vector<std::string> &report) {
    const auto changes = lines_named(report, "modem-change");
    if (changes.size() != 1 || changes[0].at("rts") != "1") problem("RTS was not set once after the first break");
}

// The line as the chip decoded it at the first break, and the modem lines around the frames.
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
    if (unplugged) {
        if (!changes.empty()) problem("the modem lines changed after the first break of a run that failed");
    } else if (changes.size() != 1 || changes[0].at("rts") != "1" || changes[0].at("dtr") != "1" ||
               number(changes[0], "breaks") != breaks || number(changes[0], "bytes-since-break") <= 0) {
        problem("after the first break the modem lines changed other than once, to RTS set after the last frame's "
                "bytes began to arrive");
    }
    judge_no_faults(report);
}

// The driver's own waits, timed inside dmxtest's calls to the tty (tty_call_times.so), where the
// bus's latency, which the chip's figures include, plays no part: a break of at least 92 µs from
// each break-on's return to the break-off, and a mark of at least 12 µs from its return to the write.
void judge_driver_waits(const std::string &run, unsigned breaks) {
    auto calls = line_named(lines_of(read_file(run + "/tty-calls.txt")), "tty-calls");
    if (!calls) return;
    if (number(*calls, "breaks") != breaks)
        problem("dmxtest asked for " + (*calls)["breaks"] + " breaks, " + std::to_string(breaks) + " reached the chip");
    if (number(*calls, "break-held-min-us") < break_floor_us)
        problem("the driver held a break for " + (*calls)["break-held-min-us"] + " us");
    if (number(*calls, "mark-min-us") < mark_floor_us)
        problem("the driver held a mark after break for " + (*calls)["mark-min-us"] + " us");
}

// Every frame whole, but in a run that failed the last, which may have been cut short by the unplug.
unsigned judge_frames(const std::vector<std::string> &summary, unsigned value, bool unplugged) {
    char whole[64];
    std::snprintf(whole, sizeof whole, "%02x*%u", value, full_slots);
    const auto frames = lines_named(summary, "frame");
    unsigned complete = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto &frame = frames[i];
        const bool is_whole =
            number(frame, "slots") == full_slots && frame.at("start") == "00" && frame.at("values") == whole;
        const bool may_be_short = unplugged && i + 1 == frames.size();
        if (frame.count("reject")) problem("frame " + std::to_string(i + 1) + " rejected: " + frame.at("reject"));
        if (is_whole)
            ++complete;
        else if (!may_be_short)
            problem("frame " + std::to_string(i + 1) + " is not whole: slots=" + frame.at("slots") +
                    " start=" + frame.at("start"));
        if (number(frame, "break") < break_floor_us)
            problem("frame " + std::to_string(i + 1) + " had a break of " + frame.at("break"));
        if (is_whole && number(frame, "mab") < mark_floor_us)
            problem("frame " + std::to_string(i + 1) + " had a mark after break of " + frame.at("mab"));
    }
    if (auto total = line_named(summary, "total frames")) {
        if (number(*total, "frames") != frames.size())
            problem("the summary lists " + std::to_string(frames.size()) + " frames of " + (*total)["frames"]);
        for (const char *count : {"rejected", "cut", "data-in-break"})
            if (number(*total, count) != 0)
                problem(std::string("the receiver counted ") + count + "=" + (*total)[count]);
    }
    return complete;
}

// What the driver's close traced of the run: the trace's last line.
std::optional<RunAccount> driver_figures(const std::string &trace) {
    const auto lines = lines_of(trace);
    const std::string line = lines.empty() ? std::string() : lines.back();
    if (auto figures = run_account(line)) return figures;
    problem("the trace does not end with the close's figures of the run: \"" + visible(line) + "\"");
    return std::nullopt;
}

// The driver's figures against the chip's, which saw each break begin when its request came, after
// the driver asked for it and before the driver's break-on returned and read the clock; each break
// end after the driver asked for it; and each frame's first byte after the driver's write began.
// So every break and mark at the chip lasted at least as long as the driver held it, and each
// period from break to break differs from the driver's by at most the time a break-on took to
// return after the chip had it, which is less than that break at the chip. So the time from the
// first break to the last differs by at most the longer of those two breaks, and the run's rate,
// over all its periods, agrees within that and within 1 %: a run of 100 frames is long enough for
// 1 % to hold with breaks of up to 25 ms at both ends.
// The breaks the driver judged a jiffy late, from the time each break-on took (BreakTiming): 0 to 13
// in 100 frames on every guest. One that takes its break-ons' jitter for the drain's waits judges
// most of them so, and its margin then moves every later break back. A count, not a time.
constexpr double late_breaks_most = 1.0 / 3;  // of the frames

void judge_late_breaks(const RunAccount &figures) {
    if (figures.late > figures.frames * late_breaks_most)
        problem("the driver judged " + std::to_string(figures.late) + " of its " + std::to_string(figures.frames) +
                " breaks a jiffy late, more than a third of them");
}

void judge_figures(const std::string &run, const std::vector<std::string> &summary) {
    const auto figures = driver_figures(read_file(run + "/trace"));
    auto frames = line_named(summary, "total frames");
    auto breaks = line_named(summary, "total break");
    auto marks = line_named(summary, "total mab");
    auto periods = line_named(summary, "total break-to-break");
    if (!figures || !frames || !breaks || !marks || !periods) return;
    judge_late_breaks(*figures);
    const auto ms = [](const std::map<std::string, std::string> &values, const char *key) {
        return number(values, key) / 1000;  // "123.4us"
    };
    constexpr double written_to = 0.001;  // ms: the trace to a microsecond, the summary to a tenth of one
    if (figures->frames != number(*frames, "frames"))
        problem("the driver traced " + std::to_string(figures->frames) + " frames, the chip saw " +
                (*frames)["frames"]);
    const double chip_rate = 1000 / ms(*periods, "mean");
    if (figures->rate < chip_rate * 0.99 || figures->rate > chip_rate * 1.01)
        problem("the driver traced " + std::to_string(figures->rate) + " frames a second, the chip saw " +
                std::to_string(chip_rate) + ": more than 1 % apart");
    const auto listed = lines_named(summary, "frame");
    if (!listed.empty() && figures->frames > 1 && figures->rate > 0) {
        const double periods_run = figures->frames - 1;
        const double chip_span = periods_run * ms(*periods, "mean");
        const double driver_span = periods_run * 1000 / figures->rate;
        const double rate_written_to = driver_span / figures->rate * 0.005;  // the rate to a hundredth
        const double ends = std::max(ms(listed.front(), "break"), ms(listed.back(), "break"));
        if (std::abs(driver_span - chip_span) > ends + rate_written_to + written_to)
            problem("from the first break to the last the driver's rate gives " + std::to_string(driver_span) +
                    " ms, the chip saw " + std::to_string(chip_span) +
                    " ms: further apart than the longer break at "
                    "the two ends, " +
                    std::to_string(ends) + " ms");
    }
    const double answer_bound = ms(*breaks, "max") + written_to;
    for (auto [driver, chip, what] : {std::tuple{figures->least_period, ms(*periods, "min"), "least period"},
                                      std::tuple{figures->most_period, ms(*periods, "max"), "most period"}})
        if (driver < chip - answer_bound || driver > chip + answer_bound)
            problem(std::string("the driver's ") + what + " from break to break, " + std::to_string(driver) +
                    " ms, is further than the chip's longest break from the chip's " + std::to_string(chip) + " ms");
    for (auto [driver, chip, what] : {std::tuple{figures->least_break, ms(*breaks, "min"), "least break"},
                                      std::tuple{figures->most_break, ms(*breaks, "max"), "most break"},
                                      std::tuple{figures->least_mark, ms(*marks, "min"), "least mark after break"},
                                      std::tuple{figures->most_mark, ms(*marks, "max"), "most mark after break"}})
        if (driver > chip + written_to)
            problem(std::string("the driver's ") + what + ", " + std::to_string(driver) +
                    " ms, is longer than the chip's " + std::to_string(chip) + " ms");
    if (figures->least_break < break_floor_us / 1000 || figures->least_mark < mark_floor_us / 1000)
        problem("the driver held a break or a mark after break shorter than DMX512's least");
}

// The line's changes in the model's waveform, as (step of 0.1 us, level); and the step it ends on.
struct Changes {
    std::vector<std::pair<long long, int>> changes;
    long long end = 0;
};

Changes read_waveform(const std::string &path) {
    Changes read;
    std::istringstream lines(read_file(path));
    long long step = 0;
    bool defined = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "$enddefinitions $end")
            defined = true;
        else if (defined && line.size() > 1 && line[0] == '#')
            step = std::atoll(line.c_str() + 1);
        else if (defined && (line == "0!" || line == "1!"))
            read.changes.emplace_back(step, line[0] - '0');
    }
    if (!defined) problem(path + " is not a waveform");
    read.end = step;
    return read;
}

// The frames on the waveform's line, as the receiver's summary lists them: a break is the line
// low for longer than a byte, 11 bits of 40 steps of 0.1 us; a byte, a start bit whose 11 bits end before the
// next break, its bits read in their middles.
std::vector<std::string> frames_of_waveform(const Changes &line) {
    constexpr long long bit = dmx512::bit_time.count() * 10, byte = dmx512::bits_per_byte * bit;
    const auto &changes = line.changes;
    const auto level_at = [&](long long step) {
        auto after = std::upper_bound(changes.begin(), changes.end(), std::pair{step, 2});
        return after == changes.begin() ? 1 : std::prev(after)->second;
    };
    std::vector<std::size_t> breaks;  // the changes that begin a break
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const long long until = i + 1 < changes.size() ? changes[i + 1].first : line.end;
        if (changes[i].second == 0 && until - changes[i].first > byte) breaks.push_back(i);
    }
    std::vector<std::string> frames;
    for (std::size_t b = 0; b < breaks.size(); ++b) {
        const std::size_t begin = breaks[b];
        const long long low = changes[begin].first,
                        high = begin + 1 < changes.size() ? changes[begin + 1].first : line.end;
        const long long end = b + 1 < breaks.size() ? changes[breaks[b + 1]].first : line.end;
        std::vector<unsigned> bytes;
        long long first = -1;
        for (std::size_t i = begin + 2; i < changes.size() && changes[i].first + byte <= end;) {
            const long long start = changes[i].first;
            if (first < 0) first = start;
            unsigned value = 0;
            for (int data = 0; data < 8; ++data)
                value |= static_cast<unsigned>(level_at(start + bit * (data + 1) + bit / 2)) << data;
            bytes.push_back(value);
            while (i < changes.size() && (changes[i].first <= start + 9 * bit || changes[i].second != 0)) ++i;
        }
        char text[160];
        std::snprintf(text, sizeof text, "break=%.1fus mab=%.1fus slots=%zu start=%02x", (high - low) / 10.0,
                      first < 0 ? -1.0 : (first - high) / 10.0, bytes.empty() ? 0 : bytes.size() - 1,
                      bytes.empty() ? 0 : bytes[0]);
        std::string frame = text;
        const bool uniform =
            bytes.size() > 1 && std::all_of(bytes.begin() + 1, bytes.end(), [&](unsigned v) { return v == bytes[1]; });
        std::snprintf(text, sizeof text, " values=%02x*%zu", uniform ? bytes[1] : 0, bytes.size() - 1);
        frames.push_back(frame + (uniform ? text : " values=mixed"));
    }
    return frames;
}

// The model's waveform and its receiver's summary tell of the same line: as many frames, each
// with the same break and mark after break (to the waveform's step and the summary's tenth of a
// microsecond, 0.15 us in all) and the same slots.
void judge_waveform(const std::string &run, const std::vector<std::string> &summary) {
    const auto waveform = frames_of_waveform(read_waveform(run + "/line.vcd"));
    const auto listed = lines_named(summary, "frame");
    if (waveform.size() != listed.size())
        problem("the waveform has " + std::to_string(waveform.size()) + " breaks, the summary " +
                std::to_string(listed.size()) + " frames");
    for (std::size_t i = 0; i < std::min(waveform.size(), listed.size()); ++i) {
        const auto seen = fields("frame " + waveform[i]);
        const auto &frame = listed[i];
        const bool agrees = std::abs(number(seen, "break") - number(frame, "break")) <= 0.15 &&
                            std::abs(number(seen, "mab") - number(frame, "mab")) <= 0.15 &&
                            seen.at("slots") == frame.at("slots") && seen.at("start") == frame.at("start") &&
                            seen.at("values") == frame.at("values");
        if (!agrees)
            problem("frame " + std::to_string(i + 1) + " on the waveform has " + waveform[i] +
                    ", the summary break=" + frame.at("break") + " mab=" + frame.at("mab") +
                    " slots=" + frame.at("slots") + " values=" + frame.at("values"));
    }
}

struct Progress {
    unsigned frames = 0, short_writes = 0;
};

// The progress messages, each maybe followed by the short-write warning, to the end of the output.
Progress short_writes_among_progress(const std::string &output, std::size_t at) {
    Progress progress;
    for (; at < output.size(); ++progress.frames) {
        const std::string message = "\rSending DMX frame #" + std::to_string(progress.frames) + " ";
        if (output.compare(at, message.size(), message) != 0) {
            problem("where progress message #" + std::to_string(progress.frames) + " should be, the output has \"" +
                    visible(output.substr(at, 100)) + "\"");
            return progress;
        }
        at += message.size();
        unsigned count = 0;
        int used = 0;  // a blank in the format would take the next message's carriage return too
        if (std::sscanf(output.c_str() + at, "Only %u bytes written!%n", &count, &used) == 1 && used > 0 &&
            output.compare(at + static_cast<std::size_t>(used), 1, "\n") == 0) {
            ++progress.short_writes;
            at += static_cast<std::size_t>(used) + 1;
        }
    }
    return progress;
}

// The output's progress messages after the device list and the value, with the short writes
// among them, and an exit status of 0.
Progress judge_progress(const std::string &run, const std::string &product, unsigned value) {
    const std::string output = read_file(run + "/output");
    const std::string header =
        "Number of devices: 1\nDevice 0: " + product + "\nSet DMX channel values to: " + std::to_string(value) + "\n";
    if (std::atoi(read_file(run + "/status").c_str()) != 0)
        problem("exit status " + read_file(run + "/status") + ", not 0");
    if (output.compare(0, header.size(), header) == 0) return short_writes_among_progress(output, header.size());
    problem("the output does not begin with the device list and the value: \"" + visible(output.substr(0, 200)) + "\"");
    return {};
}

// How long the chip's CTS held its UART (low under RTS/CTS flow control), in ms; with `least`, a
// problem when it was shorter.
double cts_holding(const std::vector<std::string> &report, double least) {
    auto cts = line_named(report, "cts");
    if (!cts) return 0;
    const double holding = number(*cts, "holding-ms");
    if (holding < least)
        problem("the chip's CTS held its UART for " + (*cts)["holding-ms"] + " ms, not at least " +
                std::to_string(least));
    return holding;
}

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
    if (auto total = line_named(summary, "total frames"))
        for (const char *count : {"rejected", "cut", "data-in-break"})
            if (number(*total, count) != 0)
                problem(std::string("the receiver counted ") + count + "=" + (*total)[count]);
    const std::string trace = read_file(run + "/trace");
    for (const char *said :
         {"libftd2xx: ttyUSB0: the output has not moved for 1000 ms (CTS flow control is on and CTS is "
          "not asserted); the tty cannot discard its ",
          "; the close goes on in the background\n"})
        if (trace.find(said) == std::string::npos) problem(std::string("the trace does not say \"") + said + "\"");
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
    const std::string said =
        "libftd2xx: ttyUSB0: the output has not moved for 1000 ms (CTS flow control is on and CTS is "
        "not asserted); the tty cannot discard its ";
    const auto first = trace.find("has not moved");
    const bool told_once = first != std::string::npos && trace.find("has not moved", first + 1) == std::string::npos;
    if (recover && (!told_once || trace.find(said) == std::string::npos))
        problem("the trace does not say once \"" + said + "\": \"" + visible(trace) + "\"");
    if (!recover && (first != std::string::npos || trace.find(", then none for ") != std::string::npos))
        problem("the driver traced a stall: \"" + visible(trace.substr(trace.find("libftd2xx: ttyUSB0: the"))) + "\"");
}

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

// What every run of the model left: the model's report and the receiver's summary, the model
// silent on standard error and ended with status 0, as the chip the run asked for.
struct ModelRun {
    std::vector<std::string> report, summary;
    std::string product;  // the chip's USB product string, which dmxtest lists
};

ModelRun read_model_run(const Run &run) {
    ModelRun model;
    model.report = lines_of(read_file(run.folder + "/report.txt"));
    model.summary = lines_of(read_file(run.folder + "/summary.txt"));
    const std::string model_errors = read_file(run.folder + "/model.err");
    if (!model_errors.empty()) problem("the chip model printed: " + model_errors);
    if (std::atoi(read_file(run.folder + "/model.status").c_str()) != 0)
        problem("the chip model did not end with status 0");
    if (model.report.empty() || model.report.front() != "chip " + run.chip)
        problem("the model's report is not of the " + run.chip);
    model.product = run.chip == "FT232H" ? "Single RS232-HS" : "FT232R USB UART";
    return model;
}

int check_careless(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_careless(run.folder, model.report, model.summary);
    return verdict(
        "careless: the chip model reported the cut frames, the bytes cut, the bytes under breaks, by break and "
        "in all, the frame one byte short, and the busy transmitter right after a write and while its last byte "
        "left.\n");
}

int check_escapes(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_escapes(run.folder, model.report, model.summary);
    return verdict("escapes: the chip saw each escape function on its lines: two breaks of 5 ms, RTS and DTR each "
                   "cleared and set.\n");
}

int check_held(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_held(run.folder, model.report, model.summary);
    return verdict(
        "held: with CTS off and RTS/CTS flow control, the chip took 128 bytes and no more, and sent none.\n");
}

// CTS off once under CTS flow control: for 1.5 s mid-frame in a recover run, 0.5 s at a frame's end in a pause run.
int check_cts_off(const Run &run) {
    const bool recover = run.mode == "recover";
    const ModelRun model = read_model_run(run);
    judge_cts_off(run.folder, model.report, model.summary, model.product, run.value, recover, recover ? 1500 : 500);
    return verdict(
        run.mode + " on the " + run.chip + " model: " +
        (recover ? "CTS off for 1.5 s mid-frame under CTS flow control, the driver traced the stall once and "
                   "made no break until the output had left"
                 : "CTS off for 0.5 s at a frame's end under CTS flow control, the driver waited and traced nothing") +
        "; every frame reached the line whole behind a break, the ones after it too.\n");
}

int check_stalled(const Run &run) {
    const ModelRun model = read_model_run(run);
    judge_stalled(run.folder, model.report, model.summary, model.product, run.value);
    return verdict("stalled on the " + run.chip +
                   " model: with CTS held off under CTS flow control, dmxtest's writes fell short, "
                   "a key stopped it with status 0 and RTS set, and the driver's trace said why.\n");
}

// The drain's askings of the chip whether its transmitter is empty, between a frame's last packet
// and its break: about one a frame from a driver that sleeps until the break is due, more from one
// that asks for the break sooner and so has the kernel ask again a jiffy later. A count, not a
// time, so that the machine's speed plays no part in it.
constexpr double drain_askings_most = 1.4;

void judge_drain_askings(const std::vector<std::string> &report) {
    auto askings = line_named(report, "drain-polls");
    if (!askings) {
        problem("the model's report does not count the drain's askings");
    } else if (number(*askings, "mean") > drain_askings_most) {
        problem("the drain asked the chip " + (*askings)["mean"] + " times a frame on average, more than " +
                std::to_string(drain_askings_most).substr(0, 3));
    }
}

void print_frames_run(const Run &run, const Printed &printed, unsigned breaks, bool unplugged) {
    const std::string frame_bytes = std::to_string(dmx512::largest_frame);
    std::printf("%s on the %s model: dmxtest printed %u progress messages%s; the chip decoded %u baud, 8N2, no flow "
                "control, and its line carried %u breaks of at least %.0f us, each followed by a mark of at least "
                "%.0f us and %s; RTS cleared before the first frame%s.\n",
                run.mode.c_str(), run.chip.c_str(), printed.frames,
                unplugged ? (", then \"" + printed.failure.substr(0, printed.failure.size() - 1) + "\"").c_str() : "",
                static_cast<unsigned>(dmx512::bit_rate), breaks, break_floor_us, mark_floor_us,
                (unplugged ? "whole frames of " + frame_bytes + " bytes but the one the unplug cut short"
                           : "a whole frame of " + frame_bytes + " bytes")
                    .c_str(),
                unplugged ? ", never set again" : " and set after the last");
}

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

// What the rig adds to a break or a mark after break at the chip, above what the tool waited: a
// break begins when the break-on's control transfer reaches the chip, before the call returns and
// the tool's wait begins, and ends when the break-off's reaches it, after the tool asked for it;
// a mark after break likewise runs from the break-off's arrival to the write's first packet. So
// it is at most two of the rig's transfers. Measured in the plain key runs
// (chip_model_ft232r_key_stop), where the driver holds a break of 92 us and a mark after break of
// 12 us, 95.5 to 102.2 us and 15.7 to 19.3 us timed inside its calls (tty_call_times.so): the chip
// saw breaks of 0.68 to 3.2 ms on 6.1, 0.72 to 3.7 ms on 6.12, 0.97 to 5.7 ms on armhf-6.1 and 1.0
// to 7.3 ms on arm64-6.1, and marks after break up to 3.9, 4.4, 6.9 and 8.1 ms there (control
// transfers through dummy_hcd and FunctionFS under emulation, of 0.4 to 0.9 ms at their median,
// bench/chip_model.sh, with the guest's processor away for a few ms at times); on 5.10, whose
// dummy_hcd moves transfers in a timer of 4 ms jiffies, breaks of 15.7 to 16.4 ms and marks up to
// 16.6 ms, one control transfer there. The bound is two of those, the most measured.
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

// The progress messages of a counted run: exactly FRAMES of them, with, in a walk, the channel
// lit; returns those channels.
std::vector<unsigned> judge_counted_output(const Run &run, const std::string &product, bool walk) {
    const std::string output = read_file(run.folder + "/output");
    const std::string header = "Number of devices: 1\nDevice 0: " + product +
                               "\nSet DMX channel values to: " + std::to_string(run.value) + "\n";
    std::vector<unsigned> lit;
    if (output.compare(0, header.size(), header) != 0) {
        problem("the output does not begin with the device list and the value: \"" + visible(output.substr(0, 200)) +
                "\"");
        return lit;
    }
    // What the frames carry and how they are timed is told in lines of their own before them.
    std::size_t at = output.find('\r', header.size());
    unsigned printed = 0;
    for (; at != std::string::npos && at < output.size(); ++printed) {
        const std::string message = "\rSending DMX frame #" + std::to_string(printed);
        unsigned channel = 0;
        int used = 0;
        const bool steady = !walk && output.compare(at, message.size() + 1, message + " ") == 0;
        // A blank at the format's end would take the next message's carriage return too.
        const bool walked =
            walk && output.compare(at, message.size(), message) == 0 &&
            std::sscanf(output.c_str() + at + message.size(), ", channel %3u lit%n", &channel, &used) == 1 &&
            used > 0 && output.compare(at + message.size() + static_cast<std::size_t>(used), 1, " ") == 0;
        if (!steady && !walked) break;
        at += message.size() + (walk ? static_cast<std::size_t>(used) : 0) + 1;
        if (walk) lit.push_back(channel);
    }
    if (printed != run.frames)
        problem(std::to_string(printed) + " progress messages, not " + std::to_string(run.frames) +
                "; the output has \"" + visible(output.substr(std::min(at, output.size()), 100)) + "\" after them");
    judge_after_progress(at == std::string::npos ? std::string() : output.substr(at), false,
                         std::atoi(read_file(run.folder + "/status").c_str()));
    return lit;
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
    std::optional<unsigned> lit;
    unsigned slot = 1;
    std::istringstream runs(values);
    for (std::string run; std::getline(runs, run, ',');) {
        unsigned level = 0, count = 0;
        if (std::sscanf(run.c_str(), "%x*%u", &level, &count) != 2) return std::nullopt;
        if (level != 0) {
            if (lit || level != value || count != 1) return std::nullopt;
            lit = slot;
        }
        slot += count;
    }
    return lit;
}

// The channels lit one at a time, in the order asked and round again from the first, each for a
// run of frames that begins, at the chip, the walk's time after the last one began, within a
// period from break to break.
void judge_walk(const std::vector<std::map<std::string, std::string>> &frames, const Asked &asked,
                const std::vector<unsigned> &printed, unsigned value, double period_us) {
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
// least as long and no more than the rig's latency longer, its channels at the value; and in all
// the frames begun at the rate asked, within 1 %.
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
    const double mean_us = number(*periods, "mean");
    if (asked.rate && std::abs(mean_us - 1e6 / *asked.rate) > 0.01 * 1e6 / *asked.rate)
        problem("the frames began " + std::to_string(1e6 / mean_us) + " a second at the chip, not " +
                std::to_string(*asked.rate) + " within 1 %");
    if (asked.walk_seconds && !asked.channels.empty()) judge_walk(frames, asked, printed, value, mean_us);
}

// dmxtest stopped itself after FRAMES frames (--frames) of the shape and timing its options
// asked for, each of which the chip saw as asked; then it set RTS and closed the interface.
int check_counted(const Run &run) {
    const ModelRun model = read_model_run(run);
    const Asked asked = asked_of(run);
    const std::vector<unsigned> printed = judge_counted_output(run, model.product, asked.walk_seconds.has_value());
    const unsigned breaks = static_cast<unsigned>(lines_named(model.summary, "frame").size());
    if (breaks != run.frames)
        problem(std::to_string(breaks) + " breaks at the chip, not " + std::to_string(run.frames));
    judge_asked_frames(model.summary, asked, run.value, printed);
    judge_chip(model.report, breaks, false);
    std::string options;
    for (const std::string &option : run.options) options += " " + option;
    return verdict("counted on the " + run.chip + " model: dmxtest sent " + std::to_string(breaks) +
                   " frames and stopped with RTS set; the chip saw each as" + options + " asked, breaks and marks " +
                   "after break at most " + std::to_string(static_cast<int>(rig_latency_us)) + " us longer" +
                   (asked.rate ? ", the rate within 1 %" : "") + ".\n");
}

}  // namespace

const std::vector<Mode> &chip_model_modes() {
    static const std::vector<Mode> modes = {{"key", check_key},         {"unplug", check_unplug},
                                            {"stalled", check_stalled}, {"recover", check_cts_off},
                                            {"pause", check_cts_off},   {"careless", check_careless},
                                            {"held", check_held},       {"escapes", check_escapes},
                                            {"counted", check_counted}};
    return modes;
}

}  // namespace guest_check
