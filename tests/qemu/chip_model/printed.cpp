/*
 * Checks dmxtest's output text against the run that was asked for, walking it from front to back
 * with an offset. Each entry function first gets past the set-up text; where that fails there is
 * no offset, and no progress is parsed. In the two parsers here the messages are numbered from 0
 * and must follow one another without a gap, so the number expected next is also the count so far.
 */
#include "tests/qemu/chip_model/printed.h"

#include "tests/qemu/guest_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace guest_check::chip_model {
namespace {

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
        // sscanf returns 1 as soon as the number is read, even if the words after it differ; only
        // a full match stores a value in used, so both are tested. A warning without its newline
        // is not stepped over, and then fails as the next progress message.
        if (std::sscanf(output.c_str() + at, "Only %u bytes written!%n", &count, &used) == 1 && used > 0 &&
            output.compare(at + static_cast<std::size_t>(used), 1, "\n") == 0) {
            ++progress.short_writes;
            at += static_cast<std::size_t>(used) + 1;
        }
    }
    return progress;
}

}  // namespace

Printed judge_output(const Run &run, const std::string &chip_product, bool unplugged) {
    Printed printed;
    const std::string output = read_file(run.folder + "/output");
    const int status = std::atoi(read_file(run.folder + "/status").c_str());
    if (std::optional<std::size_t> at = after_set_up(output, chip_product, run.value)) {
        printed.frames = progress_messages(output, *at);
        printed.failure = judge_after_progress(output.substr(*at), unplugged, status);
    }
    // Judged even when the set-up text did not match, with a count of 0.
    judge_frames_begun(printed.frames, run.frames);
    return printed;
}

Progress judge_progress(const std::string &run, const std::string &product, unsigned value) {
    const std::string output = read_file(run + "/output");
    if (std::atoi(read_file(run + "/status").c_str()) != 0)
        problem("exit status " + read_file(run + "/status") + ", not 0");
    if (std::optional<std::size_t> at = after_set_up(output, product, value))
        return short_writes_among_progress(output, *at);
    return {};
}

std::vector<unsigned> judge_counted_output(const Run &run, const std::string &listing, bool walk) {
    const std::string output = read_file(run.folder + "/output");
    std::vector<unsigned> lit;
    const std::optional<std::size_t> set_up = after_listing(output, listing, run.value);
    if (!set_up) return lit;
    // What the frames carry and how they are timed is told in lines of their own before them.
    std::size_t at = output.find('\r', *set_up);
    unsigned printed = 0;
    for (; at != std::string::npos && at < output.size(); ++printed) {
        const std::string message = "\rSending DMX frame #" + std::to_string(printed);
        if (output.compare(at, message.size(), message) != 0) break;
        std::size_t end = at + message.size();
        unsigned channel = 0;
        int used = 0;
        // A blank at the format's end would take the next message's carriage return too.
        if (walk) {
            if (std::sscanf(output.c_str() + end, ", channel %3u lit%n", &channel, &used) != 1 || used == 0) break;
            end += static_cast<std::size_t>(used);
            lit.push_back(channel);
        }
        // The rate the line carried, which a run with options shows: ", 44.0 a second".
        if (output.compare(end, 2, ", ") == 0 && output.compare(end + 7, 9, " a second") == 0) end += 16;
        if (output.compare(end, 1, " ") != 0) break;
        // The offset moves only once a whole message has matched, so after a break it still points
        // at the message that failed, which the problem below then quotes.
        at = end + 1;
    }
    // With no carriage return after the set-up, at is npos, on which substr would throw; hence the
    // min here and the empty string below.
    if (printed != run.frames)
        problem(std::to_string(printed) + " progress messages, not " + std::to_string(run.frames) +
                "; the output has \"" + visible(output.substr(std::min(at, output.size()), 100)) + "\" after them");
    judge_after_progress(at == std::string::npos ? std::string() : output.substr(at), false,
                         std::atoi(read_file(run.folder + "/status").c_str()));
    return lit;
}

}  // namespace guest_check::chip_model
