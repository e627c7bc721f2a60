// The line in time: how long bytes take, how the break, the mark after it and the bytes follow
// one another, and that a paced line really takes that long.
#include "driver/virtual/line.h"

#include "driver/common/dmx512.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

namespace virtual_interface {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

constexpr DWORD dmx_frame_bytes = dmx512::largest_frame;
// Time from the start of a break to the end of the last slot's stop bits, with the start code's
// byte between the mark and the slots.
constexpr auto frame_time =
    dmx512::least_period(dmx512::least_break, dmx512::least_mark_after_break, dmx512::most_slots);
// Slots without the start code, so a full frame is slots + 1 bytes: 513 for 512 slots.
constexpr long slots = dmx512::most_slots;

FTDCB settings_of(DWORD bit_rate, BYTE data_bits, BYTE parity, BYTE stop_bits) {
    FTDCB settings{};
    settings.BaudRate = bit_rate;
    settings.ByteSize = data_bits;
    settings.Parity = parity;
    settings.StopBits = stop_bits;
    return settings;
}

const FTDCB dmx512_line_format = settings_of(dmx512::bit_rate, dmx512::data_bits, NOPARITY, TWOSTOPBITS);

// What the watcher saw, kept outside the line because the line owns its watchers.
struct Collected {
    std::vector<LineFrame> frames;
    LineTime end{};
};

// Holds only a reference, so the Collected must outlive the line. The tests declare it first, and
// it is destroyed last.
struct Collector : LineWatcher {
    explicit Collector(Collected &into) : into(into) {}
    void frame(const LineFrame &frame) override { into.frames.push_back(frame); }
    void run_ended(LineTime end) override { into.end = end; }
    Collected &into;
};

// A line with no injected faults, whose frames and end of run land in `collected`.
std::unique_ptr<Line> watched_line(bool paced, Collected &collected) {
    std::vector<std::unique_ptr<LineWatcher>> watchers;
    watchers.push_back(std::make_unique<Collector>(collected));
    return std::make_unique<Line>(dmx512_line_format, paced, InjectedLineFaults{}, std::move(watchers));
}

void send_frame(Line &line, const unsigned char *frame) {
    line.begin_break();
    line.end_break();
    line.send(frame, dmx_frame_bytes);
}

// `byte_time` is the expected length of one byte, start, parity and stop bits included.
struct FormatCase {
    const char *name;
    FTDCB settings;
    nanoseconds byte_time;
};

std::ostream &operator<<(std::ostream &out, const FormatCase &c) { return out << c.name; }

class ByteTime : public testing::TestWithParam<FormatCase> {};

TEST_P(ByteTime, IsAllItsBitsAtTheBitRate) {
    const FormatCase &c = GetParam();
    EXPECT_EQ(byte_format_of(c.settings).byte_time, c.byte_time);
}

// The expected times are cut to whole nanoseconds, not rounded. 8N1 is 10 bits, and 10 / 9600 s is
// 1,041,666.67 ns. Seven bits with parity and one and a half stop bits are 10.5 bits, and 10.5 /
// 115200 s is 91,145.83 ns.
INSTANTIATE_TEST_SUITE_P(
    Formats, ByteTime,
    testing::Values(FormatCase{"Dmx512", dmx512_line_format, dmx512::byte_time},
                    FormatCase{"OneStopBit", settings_of(9600, 8, NOPARITY, ONESTOPBIT), nanoseconds(1'041'666)},
                    FormatCase{"ParityAndOneAndAHalfStopBits", settings_of(115200, 7, EVENPARITY, ONE5STOPBITS),
                               nanoseconds(91'145)}));

TEST(ParityLevel, MakesTheOnesEvenOrOddAsTheFormatSays) {
    ByteFormat format = byte_format_of(settings_of(250000, 7, EVENPARITY, ONESTOPBIT));
    EXPECT_EQ(parity_level(format, 0x03), 0);
    // Three ones need a parity bit of 1 to make four.
    EXPECT_EQ(parity_level(format, 0x07), 1);
    EXPECT_EQ(parity_level(format, 0x80), 0);  // the eighth bit is not sent with 7 data bits
    format.parity = 1;
    EXPECT_EQ(parity_level(format, 0x03), 1);
    format.parity = NOPARITY;
    // Without parity there is no bit to send, which -1 tells apart from a level of 0.
    EXPECT_EQ(parity_level(format, 0x03), -1);
}

TEST(UnpacedLine, PutsTheFramesBackToBackAtTheLineMinimums) {
    Collected collected;
    auto line = watched_line(false, collected);
    unsigned char frame[dmx_frame_bytes] = {};
    for (int i = 0; i < 3; ++i) send_frame(*line, frame);
    // A frame is closed by the break after it. The third has none, so the reset must close it and
    // end the run before anything is checked.
    line.reset();
    const auto &frames = collected.frames;
    ASSERT_EQ(frames.size(), 3u);
    for (const LineFrame &f : frames) {
        SCOPED_TRACE(f.number);
        EXPECT_EQ(f.break_end - f.break_begin, dmx512::least_break);
        ASSERT_EQ(f.bytes.size(), dmx_frame_bytes);
        EXPECT_EQ(f.bytes.front().start - f.break_end, dmx512::least_mark_after_break);
        // From start bit to start bit, 513 bytes span 512 byte times: 512 * 44 us = 22,528 us.
        EXPECT_EQ(f.bytes.back().start - f.bytes.front().start, slots * dmx512::byte_time);
        EXPECT_EQ(f.end - f.break_begin, frame_time);
        EXPECT_FALSE(f.cut);
    }
    EXPECT_TRUE(frames[0].ended_by_break && frames[1].ended_by_break);
    EXPECT_FALSE(frames[2].ended_by_break);
    // The run ends with the last byte on the line, not when the last write returned, which is
    // earlier by the full transmit buffer.
    EXPECT_EQ(collected.end, frames[2].end);
}

TEST(UnpacedLine, WriteReturnsWithBufferFullBreakAfterIt) {
    Line line(dmx512_line_format, false);
    unsigned char frame[dmx_frame_bytes] = {};
    line.begin_break();
    line.end_break();
    // The mark is not yet in the line's time when the break ends; the write that follows puts it
    // before its first byte.
    const LineTime data_start = line.now() + dmx512::least_mark_after_break;
    line.send(frame, dmx_frame_bytes);
    const LineTime last_byte_gone = data_start + (slots + 1) * dmx512::byte_time;
    EXPECT_EQ(line.now(), last_byte_gone - Line::transmit_buffer_bytes * dmx512::byte_time);
    // A break waits for the buffered bytes to leave, so the line's time moves on by exactly the
    // buffer's worth.
    line.begin_break();
    EXPECT_EQ(line.now(), last_byte_gone);
}

// Wall-clock bounds that only a line which does not wait, or waits far too long, can miss.
TEST(PacedLine, HoldsTheBreakAndTheMarkAndTakesTheFramesTime) {
    using clock = std::chrono::steady_clock;
    Line line(dmx512_line_format, true);
    unsigned char frame[dmx_frame_bytes] = {};
    constexpr int frames = 5;
    const auto start = clock::now();
    for (int i = 0; i < frames; ++i) {
        const auto before_break = clock::now();
        line.begin_break();
        line.end_break();
        const auto break_ended = clock::now();
        // From the second frame on, this span also holds the wait for the previous frame's
        // buffered bytes, so only a lower bound fits.
        EXPECT_GE(break_ended - before_break, dmx512::least_break);
        line.send(frame, dmx_frame_bytes);
        EXPECT_GE(clock::now() - break_ended, (dmx_frame_bytes - Line::transmit_buffer_bytes) * dmx512::byte_time);
    }
    const auto elapsed = clock::now() - start;
    const auto line_time = frames * frame_time;
    // Each later break waits out the buffer of the frame before it, so only the last frame's
    // buffered bytes are missing from the elapsed time.
    EXPECT_GE(elapsed, line_time - Line::transmit_buffer_bytes * dmx512::byte_time);
    EXPECT_LT(elapsed, 4 * line_time);
}

}  // namespace
}  // namespace virtual_interface
