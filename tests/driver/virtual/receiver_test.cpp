// What a DMX512-A receiver makes of a frame, at the edges of what it accepts.
#include "driver/virtual/receiver_summary.h"

#include "driver/common/dmx512.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace virtual_interface {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

constexpr LineTime byte_time = dmx512::byte_time;

// The defaults make a whole frame that the receiver accepts, so each case names only what it
// changes. Designated initializers must follow the order of declaration, so moving a member here
// can stop the cases below from compiling.
struct FrameShape {
    LineTime break_length = dmx512::least_break;
    // Counted from the end of the break; a negative value starts the first byte while the break
    // still holds the line.
    LineTime mark = dmx512::least_mark_after_break;
    unsigned bytes = dmx512::largest_frame;
    LineTime short_of_the_end{};  // the next break comes this much before the last byte has left
    // Set by hand along with short_of_the_end: frame_of copies it and does not work it out from
    // the times.
    bool cut = false;
};

// Lays the bytes end to end after the break and the mark, with no idle time between them.
LineFrame frame_of(const FrameShape &shape) {
    LineFrame frame;
    frame.number = 1;
    frame.break_begin = microseconds(1000);
    frame.break_end = frame.break_begin + shape.break_length;
    frame.format.bit_time = dmx512::bit_time;
    frame.format.byte_time = byte_time;
    // Every byte's start hangs on this one. With a mark of -1 ns the first byte starts 1 ns before
    // the break ends, and the second byte_time - 1 ns after it, which is the mark
    // ByteStartedInTheBreak expects.
    const LineTime first = frame.break_end + shape.mark;
    for (unsigned i = 0; i < shape.bytes; ++i)
        frame.bytes.push_back({first + i * byte_time, static_cast<unsigned char>(i == 0 ? 0 : 0xff)});
    // With no bytes the frame ends where its first byte would have begun.
    frame.end = first + shape.bytes * byte_time - shape.short_of_the_end;
    frame.ended_by_break = true;
    frame.cut = shape.cut;
    return frame;
}

// The cases fill this by position, and the four flags are all bool, so two of them swapped would
// still compile.
struct ReceptionCase {
    const char *name;
    FrameShape shape;
    bool short_break, short_mark, data_in_break, cut;
    // Counts the first byte too, not only the slots after it.
    std::size_t received;
    std::optional<LineTime> mark_seen;
};

// GoogleTest finds this by the type's namespace and prints the case's name with a failure.
std::ostream &operator<<(std::ostream &out, const ReceptionCase &c) { return out << c.name; }

class Receiver : public testing::TestWithParam<ReceptionCase> {};

TEST_P(Receiver, AcceptsOrRejectsTheFrame) {
    const ReceptionCase &c = GetParam();
    const Reception reception = receive(frame_of(c.shape));
    EXPECT_EQ(reception.short_break, c.short_break);
    EXPECT_EQ(reception.short_mark, c.short_mark);
    EXPECT_EQ(reception.data_in_break, c.data_in_break);
    EXPECT_EQ(reception.cut, c.cut);
    // Any one fault is enough to reject the frame, even where all its bytes were received, as in
    // BreakJustShort.
    EXPECT_EQ(reception.rejected(), c.short_break || c.short_mark || c.data_in_break || c.cut);
    EXPECT_EQ(reception.received.size(), c.received);
    EXPECT_EQ(reception.mark_after_break, c.mark_seen);
}

// The receiver's minimums themselves pass, and a nanosecond less fails, so a limit compared the
// wrong way shows up in one case of each pair.
constexpr LineTime one_step = nanoseconds(1);
constexpr std::size_t whole = dmx512::largest_frame;

INSTANTIATE_TEST_SUITE_P(
    Frames, Receiver,
    testing::Values(
        ReceptionCase{"WholeFrame", {}, false, false, false, false, whole, dmx512::least_mark_after_break},
        ReceptionCase{"BreakOfTheMinimum",
                      {.break_length = dmx512::receiver_least_break},
                      false,
                      false,
                      false,
                      false,
                      whole,
                      dmx512::least_mark_after_break},
        ReceptionCase{"BreakJustShort",
                      {.break_length = dmx512::receiver_least_break - one_step},
                      true,
                      false,
                      false,
                      false,
                      whole,
                      dmx512::least_mark_after_break},
        ReceptionCase{"MarkOfTheMinimum",
                      {.mark = dmx512::receiver_least_mark_after_break},
                      false,
                      false,
                      false,
                      false,
                      whole,
                      dmx512::receiver_least_mark_after_break},
        ReceptionCase{"MarkJustShort",
                      {.mark = dmx512::receiver_least_mark_after_break - one_step},
                      false,
                      true,
                      false,
                      false,
                      whole,
                      dmx512::receiver_least_mark_after_break - one_step},
        // The first byte starts under the break: it is lost, and the mark lasts to the second.
        ReceptionCase{"ByteStartedInTheBreak",
                      {.mark = -one_step},
                      false,
                      false,
                      true,
                      false,
                      whole - 1,
                      byte_time - one_step},
        // The next break came while the last byte was leaving: that byte never arrived whole.
        ReceptionCase{"LastByteCut",
                      {.short_of_the_end = one_step, .cut = true},
                      false,
                      false,
                      false,
                      true,
                      whole - 1,
                      dmx512::least_mark_after_break},
        // A write that failed after the break: no byte ends a mark, so there is none to measure.
        ReceptionCase{"NoBytes", {.mark = microseconds(2), .bytes = 0}, false, false, false, false, 0, std::nullopt}));

}  // namespace
}  // namespace virtual_interface
