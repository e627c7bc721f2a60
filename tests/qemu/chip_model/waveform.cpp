/*
 * Decodes the model's waveform file back into frames and sets them beside the receiver's summary,
 * so that two accounts of one line must agree. read_waveform turns the file into a list of level
 * changes, frames_of_waveform finds the breaks among them and samples the bytes in between, and
 * judge_waveform compares the fields. The decoded frames are written as key=value text so that
 * fields_of can read them. Times stay in steps of 0.1 us until they are printed in microseconds.
 */
#include "tests/qemu/chip_model/waveform.h"

#include "tests/qemu/chip_model/model_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace guest_check::chip_model {
namespace {

// The line's changes in the model's waveform, as (step of 0.1 us, level); and the step it ends on.
struct Changes {
    std::vector<std::pair<long long, int>> changes;
    long long end = 0;
};

Changes read_waveform(const std::string &path) {
    Changes read;
    long long step = 0;
    bool defined = false;
    for (const std::string &line : lines_of(read_file(path))) {
        if (line == "$enddefinitions $end")
            defined = true;
        else if (defined && line.size() > 1 && line[0] == '#')
            step = std::atoll(line.c_str() + 1);
        else if (defined && (line == "0!" || line == "1!"))
            read.changes.emplace_back(step, line[0] - '0');
    }
    if (!defined) problem(path + " is not a waveform");
    // The last time stamp counts even with no change after it, so a level held to the end still
    // has a length.
    read.end = step;
    return read;
}

// The frames on the waveform's line, as the receiver's summary lists them: a break is the line
// low for longer than a byte, 11 bits of 40 steps of 0.1 us; a byte, a start bit whose 11 bits end
// before the next break, its bits read in their middles.
std::vector<std::string> frames_of_waveform(const Changes &line) {
    constexpr long long bit = dmx512::bit_time.count() * 10, byte = dmx512::bits_per_byte * bit;
    const auto &changes = line.changes;
    const auto level_at = [&](long long step) {
        // Levels are 0 or 1, so a pair with 2 sorts after a change at this very step, which
        // therefore already counts. Before the first change the line is taken as high.
        auto after = std::upper_bound(changes.begin(), changes.end(), std::pair{step, 2});
        return after == changes.begin() ? 1 : std::prev(after)->second;
    };
    std::vector<std::size_t> breaks;  // the changes that begin a break
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const long long until = i + 1 < changes.size() ? changes[i + 1].first : line.end;
        // A byte of 00 holds the line low for its start bit and 8 data bits, 360 steps, short of
        // the 440 of a whole byte, so it cannot pass for a break.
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
        // The change at begin is the break's fall and the next one its rise, so begin + 2 is the
        // first start bit.
        for (std::size_t i = begin + 2; i < changes.size() && changes[i].first + byte <= end;) {
            const long long start = changes[i].first;
            if (first < 0) first = start;
            unsigned value = 0;
            // The least significant bit comes first: at 40 steps a bit, bit 0 is read 60 steps
            // after the start edge and bit 7 at 340.
            for (int data = 0; data < 8; ++data)
                value |= static_cast<unsigned>(level_at(start + bit * (data + 1) + bit / 2)) << data;
            // The loop after this skips the changes up to 360 steps in, which belong to this byte;
            // the next fall is a start bit.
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
        // With no bytes the count wraps round, but uniform is then false and this text goes
        // unused.
        std::snprintf(text, sizeof text, " values=%02x*%zu", uniform ? bytes[1] : 0, bytes.size() - 1);
        frames.push_back(frame + (uniform ? text : " values=mixed"));
    }
    return frames;
}

}  // namespace

void judge_waveform(const std::string &run, const std::vector<std::string> &summary) {
    const auto waveform = frames_of_waveform(read_waveform(run + "/line.vcd"));
    const auto listed = lines_named(summary, "frame");
    if (waveform.size() != listed.size())
        problem("the waveform has " + std::to_string(waveform.size()) + " breaks, the summary " +
                std::to_string(listed.size()) + " frames");
    for (std::size_t i = 0; i < std::min(waveform.size(), listed.size()); ++i) {
        const auto seen = fields_of("frame " + waveform[i]);
        const auto &frame = listed[i];
        // The waveform's figures are printed to 0.1 us, so 0.15 allows a difference of one step:
        // 176.0 agrees with 176.1 but not with 176.2.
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

}  // namespace guest_check::chip_model
