/*
 * Runs apply_dmx512_format on whole settings records and compares every byte of the result with an
 * expectation worked out separately from byte offsets and bit masks. Each record is copied into an
 * FTDCB, edited there and copied back, so a change to a field outside the format shows up as well.
 * A last test sets the flow control fields by name and checks which of them survive.
 */
#include "device/dmx512_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace {

using SettingsRecord = std::array<std::uint8_t, sizeof(FTDCB)>;

SettingsRecord edited(const SettingsRecord &before) {
    FTDCB settings;
    std::memcpy(&settings, before.data(), sizeof settings);
    apply_dmx512_format(settings);
    SettingsRecord after;
    std::memcpy(after.data(), &settings, sizeof settings);
    return after;
}

// The DMX512 format worked out on the bytes of the DCB layout, field by field.
SettingsRecord expected_from(SettingsRecord bytes) {
    const std::uint32_t bit_rate = 250000;
    // Little-endian: 250000 is 0x0003D090, so bytes 4 to 7 become 90 D0 03 00.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(bit_rate >> (8 * i));
    std::uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) flags |= static_cast<std::uint32_t>(bytes[8 + i]) << (8 * i);
    // Clears bits 8 to 10 and 12 to 14 and sets bit 0, leaving the rest: all ones become
    // 0xFFFF88FF, all zeros become 1.
    flags = (flags & 0xFFFF88FFu) | 1u;
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
    bytes[18] = 8;  // ByteSize
    bytes[19] = 0;  // Parity
    bytes[20] = 2;  // StopBits
    return bytes;
}

SettingsRecord filled_with(std::uint8_t value) {
    SettingsRecord bytes;
    bytes.fill(value);
    return bytes;
}

// Neighbouring bytes differ (0x5A, 0x7F, 0xA4 and so on), so a value written at the wrong offset
// cannot pass unnoticed as it might in a uniform record.
SettingsRecord counting_pattern() {
    SettingsRecord bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x5A + 37 * i);
    return bytes;
}

struct Found {
    const char *name;
    SettingsRecord bytes;
};

std::ostream &operator<<(std::ostream &out, const Found &found) { return out << found.name; }

class LineSettingsEdit : public testing::TestWithParam<Found> {};

TEST_P(LineSettingsEdit, ChangesOnlyTheDmx512Fields) {
    EXPECT_EQ(edited(GetParam().bytes), expected_from(GetParam().bytes));
}

// All zeros reveals bits wrongly set, all ones reveals bits wrongly cleared.
INSTANTIATE_TEST_SUITE_P(Records, LineSettingsEdit,
                         testing::Values(Found{"AllZeros", filled_with(0x00)}, Found{"AllOnes", filled_with(0xFF)},
                                         Found{"CountingPattern", counting_pattern()}));

TEST(LineSettingsEdit, KeepsHardwareFlowControlThatWasOn) {
    FTDCB settings{};
    settings.fOutxCtsFlow = 1;
    settings.fOutxDsrFlow = 1;
    settings.fDtrControl = DTR_CONTROL_HANDSHAKE;
    settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
    apply_dmx512_format(settings);
    EXPECT_EQ(settings.fOutxCtsFlow, 1u);
    EXPECT_EQ(settings.fOutxDsrFlow, 1u);
    EXPECT_EQ(settings.fDtrControl, DWORD{DTR_CONTROL_HANDSHAKE});
    // RTS is the exception: its handshake is replaced by 0, while the CTS, DSR and DTR settings
    // stay.
    EXPECT_EQ(settings.fRtsControl, 0u);
}

}  // namespace
