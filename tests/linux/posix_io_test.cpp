// Numbers read from text anyone wrote: the whole text is the number.
#include "driver/linux/sysfs.h"
#include "driver/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// The limits are tried on both sides: 4294967295 is the largest 32-bit value, and 4294967296 must
// give no number rather than wrap to 0. Leading zeros are accepted, but signs, blanks, trailing
// letters and a 0x prefix are not.
TEST(WholeNumber, IsTheWholeTextInItsBaseAndFitsTheType) {
    struct Case {
        const char *text;
        int base;
        std::optional<std::uint32_t> expected;
    };
    for (const Case &c : {Case{"0", 10, 0u}, Case{"007", 10, 7u}, Case{"4294967295", 10, 4294967295u},
                          Case{"4294967296", 10, std::nullopt}, Case{"99999999999999999999999", 10, std::nullopt},
                          Case{"", 10, std::nullopt}, Case{"+1", 10, std::nullopt}, Case{"-1", 10, std::nullopt},
                          Case{" 1", 10, std::nullopt}, Case{"1 ", 10, std::nullopt}, Case{"1a", 10, std::nullopt},
                          Case{"ff", 16, 255u}, Case{"0A", 16, 10u}, Case{"0x1", 16, std::nullopt}})
        EXPECT_EQ(whole_number<std::uint32_t>(c.text, c.base), c.expected) << '"' << c.text << "\" base " << c.base;
}

// sysfs pads some numbers with blanks in front ("%2u"), never behind.
TEST(WholeNumber, OfAnAttributeAfterItsBlanks) {
    using ftd2xx_linux::sysfs::parse_number;
    EXPECT_EQ(parse_number(std::string(" 2"), 10), 2u);
    EXPECT_EQ(parse_number(std::string("\t 01"), 16), 1u);
    // Once the blanks are skipped nothing is left, and empty text is no number.
    EXPECT_EQ(parse_number(std::string("  "), 10), std::nullopt);
    EXPECT_EQ(parse_number(std::string("2 "), 10), std::nullopt);
    // An absent attribute passes through as no number, so callers need no check of their own
    // before parsing.
    EXPECT_EQ(parse_number(std::nullopt, 10), std::nullopt);
}

}  // namespace
