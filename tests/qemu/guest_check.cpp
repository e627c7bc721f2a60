/*
 * Gathers the problems of a run in one list and reads the tool's printed text from front to back.
 * A failed check records a problem and goes on, so one run can show several FAIL lines, and the
 * list decides the result at the end. The set-up check yields an offset, the progress messages
 * move it on, and what remains is judged together with the exit status.
 */
#include "guest_check.h"

#include <cstdio>

namespace guest_check {
namespace {

// Nothing clears this list, so a problem found early still fails the run at the end.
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
    std::optional<std::string> text = text_files::read_file(path);
    if (!text) problem("cannot read " + path);
    // An unreadable file comes back as empty text, like an empty file; only the recorded problem
    // tells them apart.
    return text.value_or(std::string());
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

std::string listing_of_one(const std::string &description) {
    return "Number of devices: 1\nDevice 0: " + description + "\n";
}

std::optional<std::size_t> after_set_up(const std::string &output, const std::string &description, unsigned value) {
    return after_listing(output, listing_of_one(description), value);
}

std::optional<std::size_t> after_listing(const std::string &output, const std::string &listing, unsigned value) {
    const std::string set_up = listing + "Set DMX channel values to: " + std::to_string(value) + "\n";
    // Output shorter than the expected text compares unequal, so a cut-off run lands in the
    // problem below.
    if (output.compare(0, set_up.size(), set_up) == 0) return set_up.size();
    problem("the output does not begin with the device list and the value: \"" + visible(output.substr(0, 200)) + "\"");
    return std::nullopt;
}

unsigned progress_messages(const std::string &text, std::size_t &at) {
    unsigned count = 0;
    for (;;) {
        // The space after the number keeps #1 from matching the start of #10.
        const std::string message = "\rSending DMX frame #" + std::to_string(count) + " ";
        // `at` must not lie past the end of the text, or compare throws; at the end itself it
        // finds no match and the count stands.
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
        // A missing status is unequal to 0 too, so it is a problem here.
        if (status != 0) problem("exit status " + said + ", not 0");
        return {};
    }
    std::string failure;
    // The whole rest must equal one message, newline included, so a second failure or extra text
    // matches none.
    for (const char *message : loop_failures)
        if (rest == message) failure = message;
    if (failure.empty())
        problem("after the progress messages the output has \"" + visible(rest) +
                "\", not one failure of the transmit loop");
    if (status != 255) problem("exit status " + said + ", not 255");
    return failure;
}

}  // namespace guest_check
