#include "device/dmx512_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace {

using Record = std::array<std::uint8_t, sizeof(FTDCB)>;

Record edited(const Record &before) {
    FTDCB settings;
    std::memcpy(&settings, before.data(), sizeof settings);
    apply_dmx512_format(settings);
    Record after;
    std::memcpy(after.data(), &settings, sizeof settings);
    return after;
}

// The DMX512 format worked out on the bytes of the DCB layout, field by field.
Record expected_from(Record record) {
    const std::uint32_t bit_rate = 250000;
    for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<std::uint8_t>(bit_rate >> (8 * i));
    std::uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) flags |= static_cast<std::uint32_t>(record[8 + i]) << (8 * i);
    flags = (flags & 0xFFFF88FFu) | 1u;
    for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
    record[18] = 8;  // ByteSize
    record[19] = 0;  // Parity
    record[20] = 2;  // StopBits
    return record;
}

Record filled_with(std::uint8_t value) {
    Record record;
    record.fill(value);
    return record;
}

Record counting_pattern() {
    Record record;
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(0x5A + 37 * i);
    return record;
}

struct Found {
    const char *name;
    Record record;
};

std::ostream &operator<<(std::ostream &out, const Found &found) { return out << found.name; }

class LineSettingsEdit : public testing::TestWithParam<Found> {};

TEST_P(LineSettingsEdit, ChangesOnlyTheDmx512Fields) {
    EXPECT_EQ(edited(GetParam().record), expected_from(GetParam().record));
}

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
    EXPECT_EQ(settings.fRtsControl, 0u);
}

}  // namespace
