// The waveform's levels: bits least significant first between start and stop bits, the break
// holding the line low over whatever the transmitter does, the next break cutting a byte short.
#include "driver/virtual/waveform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace virtual_interface {
namespace {

using std::chrono::microseconds;

LineFrame frame_of(unsigned number, int break_begin_us, int break_end_us, int end_us) {
    LineFrame frame;
    frame.number = number;
    frame.break_begin = microseconds(break_begin_us);
    frame.break_end = microseconds(break_end_us);
    frame.end = microseconds(end_us);
    frame.format.bit_time = microseconds(4);
    frame.format.byte_time = microseconds(44);
    return frame;
}

std::string path_for(const char *name) { return std::string(LINE_TEST_OUTPUT_DIR "/") + name + ".vcd"; }

// The value changes after the initial value, "#step level!" each, and the closing step.
std::string changes_in(const std::string &path) {
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::string initial = "$dumpvars\n1!\n$end\n";
    const std::size_t body = text.find(initial);
    if (body == std::string::npos) return "no initial value in:\n" + text;
    std::string changes;
    std::istringstream lines(text.substr(body + initial.size()));
    for (std::string line; std::getline(lines, line);) changes += (changes.empty() ? "" : " ") + line;
    return changes;
}

TEST(Waveform, SendsStartBitThenLeastSignificantFirst) {
    const std::string path = path_for("ByteBits");
    {
        Waveform waveform(path, 1);
        LineFrame frame = frame_of(1, 100, 192, 248);
        frame.bytes.push_back({microseconds(204), 0x35});
        waveform.frame(frame);
        waveform.run_ended(microseconds(248));
    }
    EXPECT_EQ(changes_in(path),
              "#1000 0! #1920 1! #2040 0! #2080 1! #2120 0! #2160 1! #2200 0! #2240 1! #2320 0! #2400 1! #2480");
}

// A byte started under the break shows from the break's end; the next break cuts the byte after.
TEST(Waveform, ShowsOnlyWhatTheBreaksLeaveOfTheBytes) {
    const std::string path = path_for("Clipped");
    {
        Waveform waveform(path, 2);
        LineFrame first = frame_of(1, 100, 192, 214);
        first.bytes.push_back({microseconds(186), 0x0f});
        waveform.frame(first);
        waveform.frame(frame_of(2, 214, 306, 400));
    }
    EXPECT_EQ(changes_in(path), "#1000 0! #1920 1! #2060 0! #2140 #3060 1! #4000");
}

TEST(Waveform, EndsAfterItsLastFrame) {
    const std::string path = path_for("Bounded");
    {
        Waveform waveform(path, 1);
        waveform.frame(frame_of(1, 100, 192, 300));
        waveform.frame(frame_of(2, 300, 392, 500));
        waveform.run_ended(microseconds(500));
    }
    EXPECT_EQ(changes_in(path), "#1000 0! #1920 1! #3000");
}

}  // namespace
}  // namespace virtual_interface
