/*
 * Gathers what a checker finds wrong in one list for the whole process, so that a check can go on
 * after a problem and one run reports them all. The judging functions add to the list, and verdict
 * turns it into output and an exit status.
 */
#include "guest_check.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace guest_check {
namespace {

std::vector<std::string> found;

}  // namespace

void problem(const std::string &text) { found.push_back(text); }

const std::vector<std::string> &problems() { return found; }

bool none_found() {
    for (const std::string &text : found) std::printf("FAIL: %s\n", text.c_str());
    return found.empty();
}

int verdict(const std::string &shown) {
    if (!none_found()) return 1;
    std::fputs(shown.c_str(), stdout);
    return 0;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file yields empty text as well as the problem, so the caller's later checks
    // still run.
    if (!in) problem("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string visible(const std::string &text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += c;
    }
    return shown;
}

unsigned progress_messages(const std::string &text, std::size_t &at) {
    unsigned count = 0;
    for (;;) {
        // The blank after the number keeps #1 from matching the start of #10. A message cut short
        // or out of order is not counted, and `at` stays in front of it, so it is left for the
        // caller to judge as the rest.
        const std::string message = "\rSending DMX frame #" + std::to_string(count) + " ";
        if (text.compare(at, message.size(), message) != 0) return count;
        at += message.size();
        ++count;
    }
}

void judge_frames_begun(unsigned begun, unsigned at_least) {
    if (begun < at_least)
        problem("only " + std::to_string(begun) + " progress messages, fewer than " + std::to_string(at_least));
}

std::string judge_after_progress(const std::string &rest, bool unplugged, std::optional<int> status) {
    const std::string said = status ? std::to_string(*status) : std::string("none");
    if (!unplugged) {
        if (!rest.empty()) problem("after the progress messages the output has \"" + visible(rest) + "\"");
        // A missing status compares unequal to 0, so it counts as a problem too.
        if (status != 0) problem("exit status " + said + ", not 0");
        return {};
    }
    std::string failure;
    for (const char *message : loop_failures)
        if (rest == message) failure = message;
    if (failure.empty())
        problem("after the progress messages the output has \"" + visible(rest) +
                "\", not one failure of the transmit loop");
    if (status != 255) problem("exit status " + said + ", not 255");
    return failure;
}

}  // namespace guest_check
