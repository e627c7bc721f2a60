#include "device/dmx512_format.h"

#include "driver/common/dmx512.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {

// The flag word sits at byte 8 of the settings record; the format's flags must be the bits the DCB layout
// gives them (fBinary bit 0, fOutX 8, fInX 9, fErrorChar 10, fRtsControl 12-13, fAbortOnError 14).
template <typename SetFlag>
constexpr std::uint32_t flag_word_with(SetFlag set_flag) {
    FTDCB settings{};
    set_flag(settings);
    auto bytes = std::bit_cast<std::array<unsigned char, sizeof(FTDCB)>>(settings);
    return bytes[8] | bytes[9] << 8 | bytes[10] << 16 | static_cast<std::uint32_t>(bytes[11]) << 24;
}
static_assert(flag_word_with([](FTDCB &s) { s.fBinary = 1; }) == 1u << 0);
static_assert(flag_word_with([](FTDCB &s) { s.fOutX = 1; }) == 1u << 8);
static_assert(flag_word_with([](FTDCB &s) { s.fInX = 1; }) == 1u << 9);
static_assert(flag_word_with([](FTDCB &s) { s.fErrorChar = 1; }) == 1u << 10);
static_assert(flag_word_with([](FTDCB &s) { s.fRtsControl = 3; }) == 3u << 12);
static_assert(flag_word_with([](FTDCB &s) { s.fAbortOnError = 1; }) == 1u << 14);

}  // namespace

void apply_dmx512_format(FTDCB &settings) {
    settings.BaudRate = dmx512::bit_rate;
    settings.ByteSize = dmx512::data_bits;
    settings.Parity = NOPARITY;
    settings.StopBits = TWOSTOPBITS;
    settings.fBinary = 1;
    settings.fOutX = 0;
    settings.fInX = 0;
    settings.fErrorChar = 0;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.fAbortOnError = 0;
}
