// The translation between a tty's termios2 settings and the line mode, both ways, on settings
// records alone: every format, also those a pseudo-terminal cannot hold.
#include "driver/linux/tty_modes.h"

#include <gtest/gtest.h>

namespace {

using ftd2xx_linux::make_raw;
using ftd2xx_linux::mode_of;
using ftd2xx_linux::Parity;
using ftd2xx_linux::set_mode;
using ftd2xx_linux::TtyMode;

// A tty's settings as a terminal leaves them: cooked, echoing, 9600 baud, HUPCL.
termios2 cooked() {
    // Zeroed first, so the control characters that are not set below are 0.
    termios2 t{};
    t.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = B9600 | CS8 | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    t.c_ispeed = t.c_ospeed = 9600;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    return t;
}

TEST(TtyModes, EveryFormatBothWays) {
    const Parity parities[] = {Parity::none, Parity::odd, Parity::even, Parity::mark, Parity::space};
    // Five parities, four sizes and two stop settings make 40 modes, each on fresh cooked
    // settings, so that no bit of one format reaches the next. cooked() has IXON, which mode_of
    // reads as xon_xoff_output: left over in the result, it would make the comparison of whole
    // modes fail.
    for (Parity parity : parities)
        for (std::uint8_t size = 5; size <= 8; ++size)
            for (bool two_stop_bits : {false, true}) {
                TtyMode mode;
                mode.bit_rate = 250000;
                mode.data_bits = size;
                mode.parity = parity;
                mode.two_stop_bits = two_stop_bits;
                termios2 t = cooked();
                make_raw(t);
                set_mode(t, mode);
                // The casts print numbers, where a std::uint8_t would come out as a character.
                EXPECT_EQ(mode_of(t), mode) << int(parity) << " " << int(size) << " " << two_stop_bits;
            }
}

TEST(TtyModes, FlowControlAndItsCharactersBothWays) {
    // Each of the four low bits is one switch, so 0 to 15 covers every combination: 5, for
    // instance, is RTS/CTS with XON/XOFF on the input.
    for (int bits = 0; bits < 16; ++bits) {
        TtyMode mode;
        mode.rts_cts_flow = bits & 1;
        mode.xon_xoff_output = bits & 2;
        mode.xon_xoff_input = bits & 4;
        mode.parity_check = bits & 8;
        // Other characters than cooked()'s 0x11 and 0x13, so that leaving the old ones in place
        // would show, also with all flow control off.
        mode.xon_char = 'q';
        mode.xoff_char = 's';
        termios2 t = cooked();
        make_raw(t);
        set_mode(t, mode);
        EXPECT_EQ(mode_of(t), mode) << bits;
    }
}

TEST(TtyModes, TheExactRateThroughBother) {
    TtyMode mode;
    mode.bit_rate = 250000;
    termios2 t = cooked();
    make_raw(t);
    set_mode(t, mode);
    // BOTHER says that the rate is the number in c_ospeed, as no B constant stands for 250000.
    EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
    EXPECT_EQ((t.c_cflag >> IBSHIFT) & CBAUD, 0u);  // the input rate is the output rate
    EXPECT_EQ(t.c_ospeed, 250000u);
    EXPECT_EQ(t.c_ispeed, 250000u);
}

TEST(TtyModes, RawHasNoProcessingEchoSignalsOrHangUp) {
    termios2 t = cooked();
    // Flags that cooked() lacks are raised first; without them the zeros below would hold even if
    // make_raw ignored them.
    t.c_iflag |= INLCR | IGNCR | ISTRIP | PARMRK | IXANY | IXOFF | INPCK;
    t.c_lflag |= ECHONL | ECHOPRT;
    t.c_cflag |= CRTSCTS | PARENB | CSTOPB;
    make_raw(t);
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN), 0u);
    // A speed field of 0 is B0, not a usable rate, so set_mode has to follow make_raw.
    EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS | PARENB | CSTOPB | CBAUD), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    // A read waits for at least one byte and has no timeout, where cooked() had 0 and 5.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(TtyModes, AStandardRateIsReadFromItsSpeedField) {
    // Neither make_raw nor set_mode runs here: mode_of reads foreign settings, CS8 without PARENB
    // as 8 bits and no parity, IXON as flow control of the output.
    termios2 t = cooked();
    EXPECT_EQ(mode_of(t).bit_rate, 9600u);
    EXPECT_EQ(mode_of(t).data_bits, 8);
    EXPECT_EQ(mode_of(t).parity, Parity::none);
    EXPECT_TRUE(mode_of(t).xon_xoff_output);
}

}  // namespace
