// The tool's messages and driver calls as the integration tests expect them.
#pragma once

#include "tool_run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tool_test {

// A run at a terminal leaves its modes as they were before it.
inline void expect_terminal_as_found(const RunResult &run) {
    ASSERT_TRUE(run.modes_before && run.modes_after);
    EXPECT_TRUE(same_modes(*run.modes_before, *run.modes_after));
}

inline const std::string virtual_description = "Virtual DMX512 Interface";

// The carriage return comes first and no newline follows, so on a terminal each message overwrites
// the one before.
inline std::string progress(unsigned frame) { return "\rSending DMX frame #" + std::to_string(frame) + " "; }

// The rate a run with options shows on its progress line, which varies from run to run:
// ", 44.0 a second", five characters wide. The output with each taken out.
inline std::string without_rates(std::string output) {
    const std::string unit = " a second";
    for (std::size_t at;
         (at = output.find(unit)) != std::string::npos && at >= 7 && output.compare(at - 7, 2, ", ") == 0;)
        output.erase(at - 7, 7 + unit.size());
    return output;
}

// Takes a count, not a last number: 3 gives #0 to #2, and 0 gives an empty string.
inline std::string progress_up_to(unsigned frames) {
    std::string lines;
    for (unsigned frame = 0; frame < frames; ++frame) lines += progress(frame);
    return lines;
}

// What a run on the default virtual interface prints before its first frame.
inline std::string set_up_text(unsigned value = 255) {
    return text("Number of devices: 1\nDevice 0: " + virtual_description +
                "\nSet DMX channel values to: " + std::to_string(value) + "\n");
}

// Holds the one FT_W32_EscapeCommFunction call made before the frames; a second one in a run
// belongs to its stop.
inline const std::vector<std::string> set_up_calls = {"FT_ListDevices",      "FT_ListDevices",
                                                      "FT_ListDevices",      "FT_W32_CreateFile",
                                                      "FT_W32_GetCommState", "FT_W32_SetCommState",
                                                      "FT_W32_PurgeComm",    "FT_W32_EscapeCommFunction"};

// The order matters: the break is set and cleared before the frame's bytes are written.
inline const std::vector<std::string> frame_calls = {"FT_W32_SetCommBreak", "FT_W32_ClearCommBreak",
                                                     "FT_W32_WriteFile"};

// Two frames followed by two closing calls make 8 + 2 * 3 + 2 = 16 names. With 0 frames the
// closing calls come straight after the set-up.
inline std::vector<std::string> calls_for_frames(unsigned frames, std::vector<std::string> after = {}) {
    std::vector<std::string> calls = set_up_calls;
    for (unsigned frame = 0; frame < frames; ++frame) calls.insert(calls.end(), frame_calls.begin(), frame_calls.end());
    calls.insert(calls.end(), after.begin(), after.end());
    return calls;
}

}  // namespace tool_test
