// Each chip of the chip model's table on the host, without a guest: the bit rate it makes of the
// divisors ftdi_sio sends, and its UART in time, driven by its vendor requests at moments given.
#include "tests/ftdi_chip_model/chip.h"

#include <gtest/gtest.h>

namespace ftdi_chip_model {

// A chip by its name in the tests' messages.
void PrintTo(const ChipType &chip, std::ostream *out) { *out << chip.name; }

namespace {

using std::chrono::microseconds;
using virtual_interface::LineFrame;

// A set-baud-rate request as ftdi_sio makes it, and the rate the chip then makes.
struct Divisor {
    unsigned asked;
    const char *shown;
    std::uint16_t value, index;
    double rate;
};

// ftdi_sio's encoding for a chip with the 3 MHz clock alone: 24 MHz / rate rounded in eighths, the
// fraction's code in the value's bits 14 and 15 and the index's bit 0.
const std::vector<Divisor> three_mhz_divisors = {
    {250000, "250000", 0x000c, 0x0000, 3e6 / 12},
    {115200, "115200", 0x001a, 0x0000, 3e6 / 26},
    {38400, "38400, an eighth", 0xc04e, 0x0000, 3e6 / 78.125},
    {9600, "9600, a half", 0x4138, 0x0000, 3e6 / 312.5},
    {14400, "14400, three eighths: the code's third bit in the index", 0x00d0, 0x0001, 3e6 / 208.375},
    {3000000, "3000000, the divisor 1 sent as 0", 0x0000, 0x0000, 3e6},
    {2000000, "2000000, the divisor 1.5 sent as 1", 0x0001, 0x0000, 2e6},
};

// Its encoding for a chip with the 12 MHz clock too, whose low index byte names the port (0 on a
// chip of one): from 1200 baud up, 96 MHz / rate in eighths with the clock bit (index bit 9) and
// the code's third bit in index bit 8; below, the 3 MHz clock's.
const std::vector<Divisor> twelve_mhz_divisors = {
    {250000, "250000", 0x0030, 0x0200, 12e6 / 48},
    {115200, "115200, an eighth", 0xc068, 0x0200, 12e6 / 104.125},
    {57600, "57600, three eighths: the code's third bit in the index", 0x00d0, 0x0300, 12e6 / 208.375},
    {9600, "9600", 0x04e2, 0x0200, 12e6 / 1250},
    {12000000, "12000000, the divisor 1 sent as 0", 0x0000, 0x0200, 12e6},
    {300, "300, below 1200 on the 3 MHz clock", 0x2710, 0x0000, 3e6 / 10000},
    {0, "the divisor of 250000 without the clock bit", 0x0030, 0x0000, 3e6 / 48},
};

// What ftdi_sio sends to a chip like this one; none for a chip this test does not know the like of.
const std::vector<Divisor> &sent_to(const ChipType &chip) {
    static const std::vector<Divisor> unknown;
    if (chip.fast_baud_clock == 0 && chip.fraction_index_bit == 0) return three_mhz_divisors;
    if (chip.fast_baud_clock == 12e6 && chip.fraction_index_bit == 8) return twelve_mhz_divisors;
    return unknown;
}

constexpr std::uint8_t request_baud_rate = 3, request_data = 4;
constexpr std::uint16_t eight_none_two = 8 | 2 << 11, break_on = 1 << 14;
constexpr std::uint8_t holding_register_empty = 0x20, transmitter_empty = 0x40;
constexpr microseconds byte_at_250000{44};  // 11 bits of 4 µs
const LineTime start{std::chrono::milliseconds(1)};

class Watched : public virtual_interface::LineWatcher {
public:
    explicit Watched(std::vector<LineFrame> &frames) : frames_(frames) {}
    void frame(const LineFrame &frame) override { frames_.push_back(frame); }
    void run_ended(LineTime) override {}

private:
    std::vector<LineFrame> &frames_;
};

class ChipTest : public testing::TestWithParam<ChipType> {
protected:
    // A chip of the type under test, whose frames go to frames_ once it finishes.
    std::unique_ptr<Chip> make_chip() {
        frames_.clear();
        std::vector<std::unique_ptr<virtual_interface::LineWatcher>> watchers;
        watchers.push_back(std::make_unique<Watched>(frames_));
        return std::make_unique<Chip>(GetParam(), true, std::move(watchers));
    }

    static void request(Chip &chip, std::uint8_t number, std::uint16_t value, std::uint16_t index, LineTime at) {
        ASSERT_TRUE(chip.control({0x40, number, value, index, 0}, at));
    }

    // The line at 250000 baud, 8 data bits, no parity, 2 stop bits, as ftdi_sio sets it.
    void set_dmx512_line(Chip &chip, LineTime at) {
        for (const Divisor &divisor : sent_to(GetParam()))
            if (divisor.asked == 250000) request(chip, request_baud_rate, divisor.value, divisor.index, at);
        request(chip, request_data, eight_none_two, 0, at);
    }

    static void take(Chip &chip, std::size_t count, LineTime at) {
        const std::vector<std::uint8_t> bytes(count, 0x55);
        chip.take(bytes.data(), count, at);
    }

    static unsigned line_status(Chip &chip, LineTime at) {
        return chip.status_packet(at)[1] & (holding_register_empty | transmitter_empty);
    }

    std::vector<LineFrame> frames_;
};

TEST_P(ChipTest, MakesTheBitRateOfEachDivisorFtdiSioSends) {
    const std::vector<Divisor> &divisors = sent_to(GetParam());
    ASSERT_FALSE(divisors.empty()) << "this test has no divisors of ftdi_sio for a chip like the " << GetParam().name;
    for (const Divisor &divisor : divisors)
        EXPECT_NEAR(bit_rate_of_divisor(GetParam(), divisor.value, divisor.index), divisor.rate, divisor.rate * 1e-9)
            << divisor.shown;
}

// Bytes taken while the line is busy wait for the one before; a byte taken on a line at rest
// leaves at once. The line status tells bytes waiting (THRE and TEMT clear) from all gone (both set).
TEST_P(ChipTest, SendsBytesOneAfterAnotherElevenBitsEachAt250000Baud) {
    const auto chip = make_chip();
    set_dmx512_line(*chip, LineTime{});
    take(*chip, 3, start);
    take(*chip, 2, start + microseconds(100));
    EXPECT_EQ(line_status(*chip, start + microseconds(100)), 0u) << "bytes waiting";
    EXPECT_EQ(line_status(*chip, start + microseconds(300)), holding_register_empty | transmitter_empty);
    take(*chip, 1, start + microseconds(400));
    chip->finish(start + microseconds(1000), true);

    ASSERT_EQ(frames_.size(), 1u);
    std::vector<LineTime> starts;
    for (const auto &byte : frames_[0].bytes) starts.push_back(byte.start);
    const auto after = [](int bytes) { return start + bytes * byte_at_250000; };
    EXPECT_EQ(starts,
              (std::vector<LineTime>{after(0), after(1), after(2), after(3), after(4), start + microseconds(400)}));
    EXPECT_EQ(frames_[0].format.byte_time, byte_at_250000);
}

// The line is low from the break-on's moment; bytes still leaving then are cut, and those still in
// the buffer leave under the break.
TEST_P(ChipTest, HoldsABreakFromItsRequestToItsEnd) {
    struct Case {
        const char *shown;
        std::size_t taken;
        microseconds on, off;
        std::size_t cut, under;
    };
    const Case cases[] = {
        {"the line at rest", 3, microseconds(200), microseconds(400), 0, 0},
        // Bytes 0 to 2 have begun at 100 us, byte 2 still leaving; bytes 3 to 9 begin from 132 us,
        // every 44 us, so 3 to 6 before the break-off.
        {"bytes leaving", 10, microseconds(100), microseconds(300), 8, 4},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.shown);
        const auto chip = make_chip();
        set_dmx512_line(*chip, LineTime{});
        take(*chip, one.taken, start);
        request(*chip, request_data, eight_none_two | break_on, 0, start + one.on);
        request(*chip, request_data, eight_none_two, 0, start + one.off);
        const ChipFacts facts = chip->finish(start + microseconds(2000), true);

        ASSERT_EQ(frames_.size(), 2u);
        EXPECT_EQ(frames_[1].number, 1u);
        EXPECT_EQ(frames_[1].break_begin, start + one.on);
        EXPECT_EQ(frames_[1].break_end, start + one.off);
        EXPECT_EQ(frames_[0].cut, one.cut > 0);
        EXPECT_EQ(facts.bytes_cut, one.cut);
        EXPECT_EQ(facts.bytes_under_break, one.under);
    }
}

// A full buffer has room for a packet only once a packet's worth of its bytes has begun to leave.
// In real time, at 3 Mbaud, so that it takes 2 ms at most.
TEST_P(ChipTest, TakesAPacketOnlyWithRoomForIt) {
    const ChipType &type = GetParam();
    const auto chip = make_chip();
    request(*chip, request_baud_rate, 0x0000, 0x0000, LineTime{});  // the 3 MHz clock's divisor 1
    request(*chip, request_data, eight_none_two, 0, LineTime{});
    chip->wait_for_room();
    const LineTime filled = model_now();
    take(*chip, type.transmit_buffer, filled);
    chip->wait_for_room();
    const LineTime room = model_now();
    chip->finish(room, true);

    ASSERT_EQ(frames_.size(), 1u);
    ASSERT_EQ(frames_[0].bytes.size(), type.transmit_buffer);
    EXPECT_GE(room, frames_[0].bytes[type.packet_size - 1].start);
}

INSTANTIATE_TEST_SUITE_P(EachChip, ChipTest, testing::ValuesIn(chip_types()),
                         [](const testing::TestParamInfo<ChipType> &chip) { return chip.param.name; });

}  // namespace
}  // namespace ftdi_chip_model
