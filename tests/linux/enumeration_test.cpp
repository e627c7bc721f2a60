// Counting and listing the interfaces on a fake sysfs tree: which ttys count, their order and
// their descriptions, as the tool asks for them.
#include "driver/ftd2xx.h"
#include "driver/linux/roots.h"
#include "tests/linux/fake_sysfs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr FT_STATUS device_not_found = 2;
constexpr DWORD describe_flags = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;

// Each test gets a tree of its own, and the library is pointed at it before the test body runs.
// TearDown resets the roots while the tree still exists, since GoogleTest calls it before
// destroying the fixture, so no later test looks into a removed folder.
class Enumeration : public ::testing::Test {
protected:
    FakeSysfs tree;

    void SetUp() override { ftd2xx_linux::set_roots({tree.sysfs(), tree.dev()}); }
    void TearDown() override { ftd2xx_linux::set_roots({}); }

    static FT_STATUS count(DWORD &number) {
        // The odd starting value shows whether the call wrote a count. Without it, a caller's own
        // 0 could pass for an answer.
        number = 12345;
        return FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY);
    }

    static FT_STATUS describe(DWORD index, char *buffer) {
        // The index travels as the pointer's value, not as the address of a variable. Going
        // through uintptr_t first widens it to the pointer's size.
        return FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), buffer, describe_flags);
    }

    // Every description, as the tool lists them.
    static std::vector<std::string> descriptions() {
        DWORD number = 0;
        // ASSERT_EQ cannot be used in a function that returns a value, so these checks record a
        // failure and go on.
        EXPECT_EQ(count(number), FT_OK);
        std::vector<std::string> listed;
        for (DWORD index = 0; index < number; ++index) {
            char buffer[64];
            EXPECT_EQ(describe(index, buffer), FT_OK);
            listed.emplace_back(buffer);
        }
        return listed;
    }
};

TEST_F(Enumeration, NoInterfaceIsNoError) {
    DWORD number = 0;
    EXPECT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 0u);
}

// A missing class folder must be told apart from an empty one, which counts 0 and succeeds.
TEST_F(Enumeration, NoTtyClassAtAllIsAnError) {
    tree.remove_tty_class();
    DWORD number = 0;
    EXPECT_NE(count(number), FT_OK);
    char buffer[64];
    EXPECT_NE(describe(0, buffer), FT_OK);
}

TEST_F(Enumeration, OnlyTtysOfTheFtdiDriverCount) {
    tree.add_plain_tty("tty0", std::nullopt);
    tree.add_plain_tty("ttyS0", "serial8250");
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip("USB-Serial Controller").bound_to("pl2303"));
    tree.add_usb_serial("ttyUSB1", FakeSysfs::Chip("DMX USB PRO"));
    EXPECT_EQ(descriptions(), std::vector<std::string>{"DMX USB PRO"});
}

// The ttys are added in falling order and must come back by number. Sorting the names as text
// would put ttyUSB10 before ttyUSB2.
TEST_F(Enumeration, OrderedByTtyNumber) {
    tree.add_usb_serial("ttyUSB10", FakeSysfs::Chip("ten"));
    tree.add_usb_serial("ttyUSB2", FakeSysfs::Chip("two"));
    tree.add_usb_serial("ttyUSB1", FakeSysfs::Chip("one"));
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip("zero"));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"zero", "one", "two", "ten"}));
}

// The letter comes from the interface number, 0 giving A and 3 giving D, and not from the position
// among the ttys found. The dual chip shows only interface 1 and is still B. A chip with one
// interface gets no letter.
TEST_F(Enumeration, SeveralInterfacesAreLetteredByInterfaceNumber) {
    for (unsigned i = 0; i < 4; ++i)
        tree.add_usb_serial("ttyUSB" + std::to_string(i),
                            FakeSysfs::Chip("Quad RS232-HS").interface(i, 4).on("1-4"));
    // A dual chip whose first interface the serial driver left alone (JTAG, say).
    tree.add_usb_serial("ttyUSB4", FakeSysfs::Chip("Dual RS232-HS").interface(1, 2));
    tree.add_usb_serial("ttyUSB5", FakeSysfs::Chip("FT232R USB UART"));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"Quad RS232-HS A", "Quad RS232-HS B", "Quad RS232-HS C",
                                                        "Quad RS232-HS D", "Dual RS232-HS B", "FT232R USB UART"}));
}

TEST_F(Enumeration, AChipWithoutProductStringHasAnEmptyDescription) {
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip(std::nullopt));
    EXPECT_EQ(descriptions(), std::vector<std::string>{""});
}

// The letter is added before the cut. For the last chip, 62 characters and " B" make 64, so the B
// is lost and the blank stays. The 64-character name likewise loses its X.
TEST_F(Enumeration, DescriptionsAreCutAt63BytesAndNeverOverflowTheBuffer) {
    const std::string sixty_three(63, 'a'), sixty_four = std::string(63, 'b') + "X", long_one(120, 'c');
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip(sixty_three));
    tree.add_usb_serial("ttyUSB1", FakeSysfs::Chip(sixty_four));
    tree.add_usb_serial("ttyUSB2", FakeSysfs::Chip(long_one));
    tree.add_usb_serial("ttyUSB3", FakeSysfs::Chip(std::string(62, 'd')).interface(1, 2));
    const std::string expected[] = {sixty_three, std::string(63, 'b'), std::string(63, 'c'), std::string(62, 'd') + " "};
    for (DWORD index = 0; index < 4; ++index) {
        // The buffer has 16 bytes more than the 64 a description may fill, 63 characters and the
        // terminating zero. Bytes 64 to 79 must keep the fill value.
        char buffer[64 + 16];
        std::memset(buffer, 0x5a, sizeof buffer);
        ASSERT_EQ(describe(index, buffer), FT_OK);
        EXPECT_EQ(std::string(buffer), expected[index]) << "index " << index;
        for (std::size_t past = 64; past < sizeof buffer; ++past) EXPECT_EQ(buffer[past], 0x5a) << "byte " << past;
    }
}

// With one interface only index 0 exists. Both the next index and the largest DWORD must fail
// without writing to the buffer.
TEST_F(Enumeration, AnIndexOutOfRangeIsAnError) {
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip());
    char buffer[64] = "untouched";
    EXPECT_EQ(describe(1, buffer), device_not_found);
    EXPECT_EQ(describe(0xffffffffu, buffer), device_not_found);
    EXPECT_STREQ(buffer, "untouched");
}

// A null first argument reads as index 0, which exists here, so the calls that pass it with a
// buffer can fail only because of their flags.
TEST_F(Enumeration, ArgumentsOtherThanTheToolsFail) {
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip());
    char buffer[64];
    EXPECT_NE(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_NE(describe(0, nullptr), FT_OK);
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_LIST_BY_INDEX | 1u), FT_OK);  // by serial number
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_OPEN_BY_DESCRIPTION), FT_OK);
    EXPECT_NE(FT_ListDevices(buffer, nullptr, 0x20000000u), FT_OK);  // FT_LIST_ALL
}

// The second count must see the new tty, so a list kept from the first call would fail here.
TEST_F(Enumeration, InterfacesThatComeAndGoBetweenCallsAreSeen) {
    DWORD number = 0;
    ASSERT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 0u);
    tree.add_usb_serial("ttyUSB0", FakeSysfs::Chip());
    ASSERT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 1u);
}

}  // namespace
