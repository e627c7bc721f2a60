// The translation between the line settings record and a tty's line mode, and the read-back
// check, as pure functions.
#include "driver/linux/line_settings.h"

#include "device/dmx512_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ftd2xx_linux::mode_from_settings_record;
using ftd2xx_linux::mode_taken;
using ftd2xx_linux::Parity;
using ftd2xx_linux::settings_record_from_mode;
using ftd2xx_linux::TtyMode;

TEST(RecordFromMode, DescribesTheLine) {
    TtyMode mode;
    mode.bit_rate = 19200;
    mode.data_bits = 7;
    mode.parity = Parity::mark;
    mode.two_stop_bits = true;
    mode.parity_check = true;
    mode.xon_xoff_output = true;
    mode.xon_char = 'a';
    mode.xoff_char = 'b';
    FTDCB record = settings_record_from_mode(mode);
    // The size of a Win32 DCB: three 4-byte words, three 2-byte words, eight single bytes and a
    // last 2-byte word, 12 + 6 + 8 + 2.
    EXPECT_EQ(record.DCBlength, 28u);
    EXPECT_EQ(record.BaudRate, 19200u);
    EXPECT_EQ(record.ByteSize, 7);
    EXPECT_EQ(record.Parity, MARKPARITY);
    // TWOSTOPBITS is 2; the value 1 means one and a half, which the refusals below cover.
    EXPECT_EQ(record.StopBits, TWOSTOPBITS);
    EXPECT_EQ(record.fBinary, 1u);
    // Comes from parity_check, not from parity: which parity is sent and whether it is checked on
    // input are separate settings.
    EXPECT_EQ(record.fParity, 1u);
    EXPECT_EQ(record.fOutxCtsFlow, 0u);
    EXPECT_EQ(record.fRtsControl, 1u);  // RTS_CONTROL_ENABLE: raised at the open, not flow control
    EXPECT_EQ(record.fOutX, 1u);
    // Only the output direction was switched on, so the input flag must not follow it.
    EXPECT_EQ(record.fInX, 0u);
    EXPECT_EQ(record.XonChar, 'a');
    EXPECT_EQ(record.XoffChar, 'b');
}

// One flag of the mode becomes two fields of the record, and both must agree or the record would
// describe only half of the handshake.
TEST(RecordFromMode, RtsCtsFlowIsCtsOutputAndRtsHandshake) {
    TtyMode mode;
    mode.rts_cts_flow = true;
    FTDCB record = settings_record_from_mode(mode);
    EXPECT_EQ(record.fOutxCtsFlow, 1u);
    EXPECT_EQ(record.fRtsControl, DWORD{RTS_CONTROL_HANDSHAKE});
}

// Goes the whole way round: mode to record, the edit, and back to a mode.
TEST(ModeFromRecord, TheToolsEditGivesTheDmx512Line) {
    TtyMode found;
    found.xon_xoff_output = true;  // a tty's default
    FTDCB record = settings_record_from_mode(found);
    apply_dmx512_format(record);
    TtyMode mode;
    ASSERT_TRUE(mode_from_settings_record(record, mode));
    // Starts from the found mode and changes five fields, so comparing whole modes also proves
    // that the edit and both translations leave the rest alone.
    TtyMode expected = found;
    expected.bit_rate = 250000;
    expected.data_bits = 8;
    expected.parity = Parity::none;
    expected.two_stop_bits = true;
    expected.xon_xoff_output = false;
    EXPECT_EQ(mode, expected);
}

// The way back takes the flow control from fOutxCtsFlow: with that at 1 and fRtsControl at 0,
// rts_cts_flow is still true.
TEST(ModeFromRecord, CtsFlowControlStaysOnThroughTheToolsEdit) {
    TtyMode found;
    found.rts_cts_flow = true;
    FTDCB record = settings_record_from_mode(found);
    apply_dmx512_format(record);  // fRtsControl to DISABLE, fOutxCtsFlow kept
    TtyMode mode;
    ASSERT_TRUE(mode_from_settings_record(record, mode));
    EXPECT_TRUE(mode.rts_cts_flow);
}

TEST(ModeFromRecord, EveryParityAndStopBitsAndSize) {
    // In the order of the record's parity codes, 0 for none to 4 for space, since the loop uses
    // the code as the index.
    const Parity parities[] = {Parity::none, Parity::odd, Parity::even, Parity::mark, Parity::space};
    for (BYTE parity = 0; parity < 5; ++parity)
        for (BYTE stop_bits : {BYTE{0}, BYTE{2}})
            for (BYTE size = 5; size <= 8; ++size) {
                // A fresh record for each of the 40 combinations (5 parities, 2 stop bit codes, 4
                // sizes), so nothing carries over from the last.
                FTDCB record = settings_record_from_mode(TtyMode{});
                record.Parity = parity;
                record.StopBits = stop_bits;
                record.ByteSize = size;
                TtyMode mode;
                ASSERT_TRUE(mode_from_settings_record(record, mode));
                EXPECT_EQ(mode.parity, parities[parity]);
                EXPECT_EQ(mode.two_stop_bits, stop_bits == 2);
                EXPECT_EQ(mode.data_bits, size);
            }
}

// Each entry spoils a record made from the default mode in one respect, so a refusal can be put
// down to that change.
TEST(ModeFromRecord, WhatATtyCannotDoIsRefusedAndTheModeLeftAlone) {
    const std::vector<std::pair<std::string, std::function<void(FTDCB &)>>> refused = {
        {"bit rate 0", [](FTDCB &r) { r.BaudRate = 0; }},
        {"not binary", [](FTDCB &r) { r.fBinary = 0; }},
        {"4 data bits", [](FTDCB &r) { r.ByteSize = 4; }},
        {"9 data bits", [](FTDCB &r) { r.ByteSize = 9; }},
        {"parity 5", [](FTDCB &r) { r.Parity = 5; }},
        {"1.5 stop bits", [](FTDCB &r) { r.StopBits = 1; }},
        {"stop bits 3", [](FTDCB &r) { r.StopBits = 3; }},
        {"DSR flow control", [](FTDCB &r) { r.fOutxDsrFlow = 1; }},
        {"DSR sensitivity", [](FTDCB &r) { r.fDsrSensitivity = 1; }},
        {"DTR handshake", [](FTDCB &r) { r.fDtrControl = 2; }},
        {"RTS toggle", [](FTDCB &r) { r.fRtsControl = 3; }},
        {"RTS handshake without CTS flow",
         [](FTDCB &r) {
             // Both fields are set, so that the contradiction does not depend on the default
             // mode's flow control.
             r.fRtsControl = 2;
             r.fOutxCtsFlow = 0;
         }},
        {"error character", [](FTDCB &r) { r.fErrorChar = 1; }},
        {"null stripping", [](FTDCB &r) { r.fNull = 1; }},
        {"abort on error", [](FTDCB &r) { r.fAbortOnError = 1; }},
        {"XOFF stops the output",
         [](FTDCB &r) {
             // The two count only together: the next test shows fTXContinueOnXoff at 0 accepted
             // while fInX is off.
             r.fInX = 1;
             r.fTXContinueOnXoff = 0;
         }},
        {"XON is XOFF",
         [](FTDCB &r) {
             // With XON/XOFF output on, one character for both would leave no way to tell stop
             // from go.
             r.fOutX = 1;
             r.XonChar = r.XoffChar = 0x11;
         }},
    };
    for (const auto &[what, change] : refused) {
        FTDCB record = settings_record_from_mode(TtyMode{});
        change(record);
        TtyMode mode;
        // A rate that the record does not hold, so a translation that wrote to the mode before
        // refusing would show.
        mode.bit_rate = 1234;
        EXPECT_FALSE(mode_from_settings_record(record, mode)) << what;
        EXPECT_EQ(mode.bit_rate, 1234u) << what;
    }
}

TEST(ModeFromRecord, FieldsWithoutMeaningOnATtyAreTakenAsTheyCome) {
    FTDCB record = settings_record_from_mode(TtyMode{});
    record.DCBlength = 0;
    record.XonLim = 2048;
    record.XoffLim = 512;
    record.ErrorChar = 'e';
    record.EofChar = 'z';
    record.EvtChar = 'v';
    // DTR held low is accepted, unlike the handshake value 2 refused above.
    record.fDtrControl = 0;
    record.fTXContinueOnXoff = 0;  // with no XON/XOFF input it means nothing
    TtyMode mode;
    EXPECT_TRUE(mode_from_settings_record(record, mode));
}

// Two percent of 250000 is 5000, so 245000 and 255000 are the last rates taken, and one bit a
// second beyond either is refused.
TEST(ModeTaken, TheBitRateWithinTwoPercent) {
    TtyMode wanted;
    wanted.bit_rate = 250000;
    auto made = [&](std::uint32_t rate) {
        // Copies the wanted mode, so the rate alone decides the result.
        TtyMode got = wanted;
        got.bit_rate = rate;
        return mode_taken(wanted, got);
    };
    EXPECT_TRUE(made(250000));
    EXPECT_TRUE(made(245000));
    EXPECT_TRUE(made(255000));
    EXPECT_FALSE(made(244999));
    EXPECT_FALSE(made(255001));
    EXPECT_FALSE(made(9600));  // what ftdi_sio falls back to for a rate it cannot make
    EXPECT_FALSE(made(0));
}

// Each entry changes one field to a value that wanted does not have. A field added to TtyMode
// needs an entry here, or a comparison that forgets it goes unnoticed.
TEST(ModeTaken, EverythingElseExactly) {
    TtyMode wanted;
    wanted.bit_rate = 250000;
    wanted.two_stop_bits = true;
    const std::vector<std::function<void(TtyMode &)>> differences = {
        [](TtyMode &m) { m.data_bits = 7; },         [](TtyMode &m) { m.parity = Parity::even; },
        [](TtyMode &m) { m.two_stop_bits = false; }, [](TtyMode &m) { m.parity_check = true; },
        [](TtyMode &m) { m.rts_cts_flow = true; },   [](TtyMode &m) { m.xon_xoff_output = true; },
        [](TtyMode &m) { m.xon_xoff_input = true; }, [](TtyMode &m) { m.xon_char = 'q'; },
        [](TtyMode &m) { m.xoff_char = 's'; },
    };
    for (std::size_t i = 0; i < differences.size(); ++i) {
        TtyMode got = wanted;
        // Applied to a new copy each time, so that an earlier difference cannot hide one that is
        // being ignored.
        differences[i](got);
        EXPECT_FALSE(mode_taken(wanted, got)) << "difference " << i;
    }
    // The counterpart of the loop: with no difference the mode is taken, so the refusals above
    // come from the changed fields.
    EXPECT_TRUE(mode_taken(wanted, wanted));
}

}  // namespace
