// What the checkers of the guest runs share: the problems found, the files a run left, and how
// the tool's progress messages and failures read.
#pragma once

#include "tests/common/text_files.h"

#include <optional>
#include <string>
#include <vector>

namespace guest_check {

using text_files::Fields;
using text_files::fields_of;
using text_files::lines_named;
using text_files::lines_of;

inline constexpr const char *loop_failures[] = {"SetCommBreak failed!\n", "ClearCommBreak failed!\n",
                                                "WriteFile failed!\n"};

void problem(const std::string &text);
const std::vector<std::string> &problems();
// Prints each problem as a FAIL line; true when there was none.
bool none_found();
// A checker's end: 1 after the problems' FAIL lines, or 0 after what the run showed, when none.
int verdict(const std::string &shown);

// The file's bytes; a file that cannot be read is a problem.
std::string read_file(const std::string &path);

// Line ends and carriage returns spelt out, for a message.
std::string visible(const std::string &text);

// Where the output goes on after the device list of one interface, by its description, and the
// value; none, and a problem, when it does not begin with them.
std::optional<std::size_t> after_set_up(const std::string &output, const std::string &description, unsigned value);

// The same after the device list given whole, from "Number of devices" on.
std::optional<std::size_t> after_listing(const std::string &output, const std::string &listing, unsigned value);

// The device list of one interface, as a run without options prints it.
std::string listing_of_one(const std::string &description);

// The progress messages at `at`: #0, #1, ... in order; returns how many, and moves `at` past them.
unsigned progress_messages(const std::string &text, std::size_t &at);

// The tool began at least `at_least` frames: a run stopped after FRAMES of them has their messages.
void judge_frames_begun(unsigned begun, unsigned at_least);

// What the tool printed after its progress messages, and its exit status: with the chip pulled
// out, one failure of the transmit loop, which it returns, and 255; otherwise nothing, and 0.
std::string judge_after_progress(const std::string &rest, bool unplugged, std::optional<int> status);

}  // namespace guest_check
