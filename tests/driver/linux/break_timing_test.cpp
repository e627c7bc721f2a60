// When the driver asks for a break after a write: at the write's end on the wire as its bytes
// predict it, and a margin that learns from each break-on whether it had to wait for the kernel's
// next asking of the chip.
#include "driver/linux/break_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using ftd2xx_linux::BreakTiming;
using ftd2xx_linux::Parity;
using ftd2xx_linux::TtyMode;
using Clock = BreakTiming::Clock;

const Clock::time_point t0 = Clock::time_point() + 1h;
constexpr std::chrono::nanoseconds dmx512_byte = 44us;
constexpr Clock::duration jiffy = 4ms;  // HZ=250

TEST(ByteTime, CountsStartDataParityAndStopBits) {
    struct Case {
        std::uint32_t rate;
        std::uint8_t data_bits;
        Parity parity;
        bool two_stop_bits;
        std::chrono::nanoseconds expected;
    };
    for (const Case &c :
         {Case{250000, 8, Parity::none, true, 44us}, Case{250000, 8, Parity::none, false, 40us},
          Case{9600, 7, Parity::even, false, 1041666ns}, Case{115200, 5, Parity::space, true, 78125ns}}) {
        TtyMode mode;
        mode.bit_rate = c.rate;
        mode.data_bits = c.data_bits;
        mode.parity = c.parity;
        mode.two_stop_bits = c.two_stop_bits;
        EXPECT_EQ(ftd2xx_linux::byte_time_of(mode), c.expected) << c.rate << " " << int(c.data_bits);
    }
}

TEST(BreakTiming, TheBreakIsDueAtTheWritesEndAndTheMargin) {
    BreakTiming timing(jiffy);
    EXPECT_FALSE(timing.break_due());
    timing.wrote(t0, 513, dmx512_byte);
    EXPECT_EQ(timing.break_due(), t0 + 22572us + BreakTiming::initial_margin);
}

// A second write while the first is still on the wire goes out behind it; one after the first
// has left starts when it is written.
TEST(BreakTiming, WritesQueueBehindWhatIsStillLeaving) {
    BreakTiming queued(jiffy);
    queued.wrote(t0, 100, dmx512_byte);
    queued.wrote(t0 + 1ms, 10, dmx512_byte);
    EXPECT_EQ(queued.break_due(), t0 + 4400us + 440us + queued.margin());

    BreakTiming later(jiffy);
    later.wrote(t0, 10, dmx512_byte);
    later.wrote(t0 + 1ms, 10, dmx512_byte);
    EXPECT_EQ(later.break_due(), t0 + 1ms + 440us + later.margin());
}

// A break with nothing written before it waits for nothing, and teaches nothing.
TEST(BreakTiming, ABreakWithoutAWriteBeforeItNeitherWaitsNorLearns) {
    BreakTiming timing(jiffy);
    timing.wrote(t0, 513, dmx512_byte);
    timing.break_took(1ms);
    EXPECT_FALSE(timing.break_due());
    const Clock::duration margin = timing.margin();
    timing.break_took(20ms);
    EXPECT_EQ(timing.margin(), margin);
    EXPECT_FALSE(timing.break_due());
}

// The margin after a run of break-ons that each followed a frame and took the time given.
Clock::duration margin_after(const std::vector<Clock::duration> &took) {
    BreakTiming timing(jiffy);
    Clock::time_point at = t0;
    for (Clock::duration call : took) {
        timing.wrote(at, 513, dmx512_byte);
        timing.break_took(call);
        at += 30ms;
    }
    return timing.margin();
}

std::vector<Clock::duration> repeated(Clock::duration took, int times) {
    return std::vector<Clock::duration>(times, took);
}

std::vector<Clock::duration> operator+(std::vector<Clock::duration> first, const std::vector<Clock::duration> &then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST(BreakTiming, TheMarginGrowsWhenABreakOnWaitedAJiffyAndShrinksWhileNoneDoes) {
    const Clock::duration usual = 1ms, waited = usual + jiffy;
    struct Case {
        const char *name;
        std::vector<Clock::duration> took;
        Clock::duration margin;
    };
    std::vector<Clock::duration> slowing;
    for (int call = 0; call < 40; ++call) slowing.push_back(usual + call * 100us);
    const std::vector<Case> cases = {
        {"none waits", repeated(usual, 4), BreakTiming::initial_margin - 4 * BreakTiming::shrinkage},
        {"never below nothing", repeated(usual, 100), 0us},
        {"one waits", repeated(usual, 1) + repeated(waited, 1),
         BreakTiming::initial_margin - BreakTiming::shrinkage + BreakTiming::growth},
        {"never beyond the largest", repeated(usual, 1) + repeated(waited, 100), BreakTiming::largest_margin},
        {"the bus's jitter under half a jiffy is no wait", repeated(usual, 1) + repeated(usual + jiffy / 2, 2),
         BreakTiming::initial_margin - 3 * BreakTiming::shrinkage},
        // A bus that slows down step by step makes the usual time, never a wait.
        {"a slowing bus", slowing, 0us},
        // Waits do not make the usual time, or every later wait would look usual.
        {"waits stay waits", repeated(usual, 1) + repeated(waited, 10) + repeated(waited, 1),
         BreakTiming::initial_margin - BreakTiming::shrinkage + 11 * BreakTiming::growth},
    };
    for (const Case &c : cases) EXPECT_EQ(margin_after(c.took), c.margin) << c.name;
}

// The first break-on that waits after the margin has shrunk away brings a margin back.
TEST(BreakTiming, TheBreakComesLaterAfterAWait) {
    BreakTiming timing(jiffy);
    Clock::time_point at = t0;
    for (int frame = 0; frame < 100; ++frame, at += 30ms) {
        timing.wrote(at, 513, dmx512_byte);
        timing.break_took(1ms);
    }
    timing.wrote(at, 513, dmx512_byte);
    EXPECT_EQ(timing.break_due(), at + 22572us);
    timing.break_took(1ms + jiffy);
    timing.wrote(at + 30ms, 513, dmx512_byte);
    EXPECT_EQ(timing.break_due(), at + 30ms + 22572us + BreakTiming::growth);
}

}  // namespace
