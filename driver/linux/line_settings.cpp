#include "driver/linux/line_settings.h"

namespace ftd2xx_linux {
namespace {

constexpr DWORD record_length = sizeof(FTDCB);

static_assert(static_cast<BYTE>(Parity::none) == NOPARITY && static_cast<BYTE>(Parity::odd) == ODDPARITY &&
                  static_cast<BYTE>(Parity::even) == EVENPARITY && static_cast<BYTE>(Parity::mark) == MARKPARITY &&
                  static_cast<BYTE>(Parity::space) == SPACEPARITY,
              "Parity follows the record's NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY");

}  // namespace

FTDCB settings_record_from_mode(const TtyMode &mode) {
    FTDCB record{};
    record.DCBlength = record_length;
    record.BaudRate = mode.bit_rate;
    record.fBinary = 1;
    record.fParity = mode.parity_check;
    record.fOutxCtsFlow = mode.rts_cts_flow;
    // The tty raises DTR and RTS when it is opened; neither is flow control unless CRTSCTS is on.
    record.fDtrControl = DTR_CONTROL_ENABLE;
    record.fRtsControl = mode.rts_cts_flow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    // A tty that sent XOFF goes on sending.
    record.fTXContinueOnXoff = 1;
    record.fOutX = mode.xon_xoff_output;
    record.fInX = mode.xon_xoff_input;
    record.ByteSize = mode.data_bits;
    record.Parity = static_cast<BYTE>(mode.parity);
    record.StopBits = mode.two_stop_bits ? TWOSTOPBITS : ONESTOPBIT;
    record.XonChar = mode.xon_char;
    record.XoffChar = mode.xoff_char;
    return record;
}

bool mode_from_settings_record(const FTDCB &record, TtyMode &mode) {
    // A tty line is always binary, knows no DSR flow control or DSR filter, no DTR handshake, no
    // RTS toggling, no replacement or removal of received bytes, and no abort of transfers on an
    // error. Bit rate 0 would hang the line up.
    if (record.BaudRate == 0 || !record.fBinary || record.fOutxDsrFlow || record.fDsrSensitivity ||
        record.fDtrControl == DTR_CONTROL_HANDSHAKE || record.fErrorChar || record.fNull || record.fAbortOnError)
        return false;
    if (record.ByteSize < 5 || record.ByteSize > 8 || record.Parity > static_cast<BYTE>(Parity::space)) return false;
    if (record.StopBits != ONESTOPBIT && record.StopBits != TWOSTOPBITS) return false;
    // CRTSCTS is both halves at once: CTS gates the output, RTS is driven for the input. CTS flow
    // control asked for takes both (a line that had it keeps it); RTS handshake alone cannot be had.
    if (record.fRtsControl > RTS_CONTROL_HANDSHAKE) return false;
    if (record.fRtsControl == RTS_CONTROL_HANDSHAKE && !record.fOutxCtsFlow) return false;
    if (record.fInX && !record.fTXContinueOnXoff) return false;
    if ((record.fOutX || record.fInX) && record.XonChar == record.XoffChar) return false;

    TtyMode asked;
    asked.bit_rate = record.BaudRate;
    asked.data_bits = record.ByteSize;
    asked.parity = static_cast<Parity>(record.Parity);
    asked.two_stop_bits = record.StopBits == TWOSTOPBITS;
    asked.parity_check = record.fParity;
    asked.rts_cts_flow = record.fOutxCtsFlow;
    asked.xon_xoff_output = record.fOutX;
    asked.xon_xoff_input = record.fInX;
    asked.xon_char = record.XonChar;
    asked.xoff_char = record.XoffChar;
    mode = asked;
    return true;
}

bool mode_taken(const TtyMode &wanted, const TtyMode &got) {
    const std::uint64_t asked = wanted.bit_rate, made = got.bit_rate;
    const std::uint64_t off = asked > made ? asked - made : made - asked;
    if (off * 100 > asked * rate_tolerance_percent) return false;
    TtyMode same_rate = got;
    same_rate.bit_rate = wanted.bit_rate;
    return same_rate == wanted;
}

}  // namespace ftd2xx_linux
