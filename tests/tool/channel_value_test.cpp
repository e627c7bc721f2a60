/*
 * Checks that parse_channel_value reads a leading decimal number, after white space and at most
 * one sign, and reduces it modulo 256, and that text without such a number gives 0.
 */
#include "dmx/channel_value.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct Case {
    const char *argument;
    unsigned expected;
};

std::ostream &operator<<(std::ostream &out, const Case &c) { return out << '"' << c.argument << '"'; }

class ChannelValue : public testing::TestWithParam<Case> {};

TEST_P(ChannelValue, IsTheNumberModulo256) {
    EXPECT_EQ(parse_channel_value(GetParam().argument), GetParam().expected) << '"' << GetParam().argument << '"';
}

// A negative number wraps upwards: -1 gives 255, -255 gives 1, and -(2^64 + 1) gives 255 again.
// Digits count up to the first other character, so "4 2" gives 4.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ChannelValue,
    testing::Values(Case{"0", 0}, Case{"128", 128}, Case{"255", 255}, Case{"256", 0}, Case{"300", 44}, Case{"-1", 255},
                    Case{"-256", 0}, Case{"-255", 1}, Case{"+7", 7}, Case{"12abc", 12}, Case{"abc", 0}, Case{"", 0},
                    Case{"+-5", 0}, Case{"- 5", 0}, Case{"-", 0}, Case{" \t\n\v\f\r42", 42}, Case{"4 2", 4},
                    Case{"007", 7},
                    // 2^32 + 1, 2^64 + 3 and a 40-digit number: reduced from the whole digit string.
                    Case{"4294967297", 1}, Case{"18446744073709551619", 3},
                    Case{"1234567890123456789012345678901234567890", 210}, Case{"-18446744073709551617", 255}));

}  // namespace
