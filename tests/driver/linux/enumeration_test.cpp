// Counting and listing the interfaces on a fake sysfs tree: which ttys count, their order and
// their descriptions, as the tool asks for them.
#include "driver/common/text.h"
#include "driver/ftd2xx.h"
#include "driver/linux/roots.h"
#include "tests/driver/linux/fake_sysfs.h"
#include "tests/driver/linux/trace_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using ChipEntry = FakeSysfs::ChipEntry;

// With the by-index flag FT_ListDevices takes an index as its first argument and the caller's
// buffer as its second; the description flag selects the text that goes into that buffer.
constexpr DWORD describe_flags = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;

// Googletest builds a new fixture for each test, so no test sees another's ttys. The tree is a
// member: it exists before SetUp hands its folders to the driver and is deleted after TearDown has
// taken them back.
class Enumeration : public ::testing::Test {
protected:
    FakeSysfs tree;

    void SetUp() override { ftd2xx_linux::set_roots({tree.sysfs(), tree.dev(), tree.lock_folders()}); }
    // The roots are reset here, while the tree's folder still exists, so the driver is not left
    // pointing at a deleted one when the next test starts.
    void TearDown() override { ftd2xx_linux::set_roots({}); }

    // The number is preset to a value no test expects, so a call that returned FT_OK without
    // writing its answer would fail the comparison instead of passing with a leftover 0.
    static FT_STATUS count(DWORD &number) {
        number = 12345;
        return FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY);
    }

    // The index travels by value inside the pointer argument, not as an address. It is widened
    // through uintptr_t first because DWORD is narrower than a 64-bit pointer. The buffer must
    // hold FT_DESCRIPTION_SIZE bytes, the NUL included.
    static FT_STATUS describe(DWORD index, char *buffer) {
        return FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), buffer, describe_flags);
    }

    // Every description, as the tool lists them.
    static std::vector<std::string> descriptions() {
        DWORD number = 0;
        // EXPECT and not ASSERT, here and in the loop: googletest's ASSERT macros return without a
        // value, which a function returning a vector cannot do. A failure is recorded and the
        // listing goes on.
        EXPECT_EQ(count(number), FT_OK);
        std::vector<std::string> listed;
        for (DWORD index = 0; index < number; ++index) {
            char buffer[FT_DESCRIPTION_SIZE];
            EXPECT_EQ(describe(index, buffer), FT_OK);
            listed.emplace_back(buffer);
        }
        return listed;
    }
};

// A new FakeSysfs already has an empty sys/class/tty. That is a system with nothing plugged in,
// which gives FT_OK and 0, in contrast to the missing folder in the next test.
TEST_F(Enumeration, NoInterfaceIsNoError) {
    DWORD number = 0;
    EXPECT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 0u);
}

TEST_F(Enumeration, NoTtyClassAtAllIsAnError) {
    tree.remove_tty_class();
    DWORD number = 0;
    EXPECT_NE(count(number), FT_OK);
    char buffer[FT_DESCRIPTION_SIZE];
    EXPECT_NE(describe(0, buffer), FT_OK);
}

TEST_F(Enumeration, OnlyTtysOfTheFtdiDriverCount) {
    tree.add_plain_tty("tty0", std::nullopt);
    tree.add_plain_tty("ttyS0", "serial8250");
    tree.add_usb_serial("ttyUSB0", ChipEntry("USB-Serial Controller").bound_to("pl2303"));
    tree.add_usb_serial("ttyUSB1", ChipEntry("DMX USB PRO"));
    EXPECT_EQ(descriptions(), std::vector<std::string>{"DMX USB PRO"});
}

TEST_F(Enumeration, OrderedByTtyNumber) {
    tree.add_usb_serial("ttyUSB10", ChipEntry("ten"));
    tree.add_usb_serial("ttyUSB2", ChipEntry("two"));
    tree.add_usb_serial("ttyUSB1", ChipEntry("one"));
    tree.add_usb_serial("ttyUSB0", ChipEntry("zero"));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"zero", "one", "two", "ten"}));
}

TEST_F(Enumeration, SeveralInterfacesAreLetteredByInterfaceNumber) {
    for (unsigned i = 0; i < 4; ++i)
        tree.add_usb_serial("ttyUSB" + std::to_string(i), ChipEntry("Quad RS232-HS").interface(i, 4).on("1-4"));
    // A dual chip whose first interface the serial driver left alone (JTAG, say).
    tree.add_usb_serial("ttyUSB4", ChipEntry("Dual RS232-HS").interface(1, 2));
    tree.add_usb_serial("ttyUSB5", ChipEntry("FT232R USB UART"));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"Quad RS232-HS A", "Quad RS232-HS B", "Quad RS232-HS C",
                                                        "Quad RS232-HS D", "Dual RS232-HS B", "FT232R USB UART"}));
}

TEST_F(Enumeration, AChipWithoutProductStringHasAnEmptyDescription) {
    tree.add_usb_serial("ttyUSB0", ChipEntry(std::nullopt));
    EXPECT_EQ(descriptions(), std::vector<std::string>{""});
}

TEST_F(Enumeration, DescriptionsAreCutAt63Bytes) {
    const std::string sixty_three(63, 'a'), sixty_four = std::string(63, 'b') + "X", long_one(120, 'c');
    tree.add_usb_serial("ttyUSB0", ChipEntry(sixty_three));
    tree.add_usb_serial("ttyUSB1", ChipEntry(sixty_four));
    tree.add_usb_serial("ttyUSB2", ChipEntry(long_one));
    tree.add_usb_serial("ttyUSB3", ChipEntry(std::string(62, 'd')).interface(1, 2));
    const std::string expected[] = {sixty_three, std::string(63, 'b'), std::string(63, 'c'),
                                    std::string(61, 'd') + " B"};
    for (DWORD index = 0; index < 4; ++index) {
        char buffer[FT_DESCRIPTION_SIZE + 16];
        std::memset(buffer, 0x5a, sizeof buffer);
        ASSERT_EQ(describe(index, buffer), FT_OK);
        EXPECT_EQ(std::string(buffer), expected[index]) << "index " << index;
        for (std::size_t past = FT_DESCRIPTION_SIZE; past < sizeof buffer; ++past)
            EXPECT_EQ(buffer[past], 0x5a) << "byte " << past;
    }
}

// The product string is cut so that the letter always fits: the interfaces stay apart.
TEST_F(Enumeration, LettersOfLongDescriptionsFit) {
    const std::string bulb = "\xf0\x9f\x92\xa1";
    struct Case {
        const char *what;
        std::string product;
        std::string cut;  // before the letter
    };
    const Case cases[] = {
        {"61 bytes", std::string(61, 'a'), std::string(61, 'a')},
        {"62 bytes", std::string(62, 'b'), std::string(61, 'b')},
        {"120 bytes", std::string(120, 'c'), std::string(61, 'c')},
        {"a character across byte 61", std::string(59, 'd') + bulb, std::string(59, 'd')},
    };
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        for (unsigned number = 0; number < 2; ++number) {
            tree.add_usb_serial("ttyUSB" + std::to_string(2 * i + number),
                                ChipEntry(cases[i].product).interface(number, 2).on("2-" + std::to_string(i)));
            expected.push_back(cases[i].cut + (number ? " B" : " A"));
        }
    const std::vector<std::string> listed = descriptions();
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(listed[i], expected[i]) << cases[i / 2].what;
}

// A device's product string is anyone's to choose, and it reaches the tool's terminal: it is
// listed printable, and cut within 63 bytes at a character boundary.
TEST_F(Enumeration, DescriptionsArePrintableAndCutAtACharacter) {
    struct Case {
        const char *what;
        std::string product;
        std::string listed;
    };
    const std::string utf8 = "Interface \xc3\xa9t\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x92\xa1";
    const std::string bulb = "\xf0\x9f\x92\xa1";
    const Case cases[] = {
        {"terminal escapes", "\x1b]0;pwned\x07\x1b[2J", "?]0;pwned??[2J"},
        {"a line feed", "Left\nDevice 1: Right", "Left?Device 1: Right"},
        {"tab, carriage return, delete",
         "a\tb\rc\x7f"
         "d",
         "a?b?c?d"},
        {"a C1 control (the 8-bit CSI)",
         "a\xc2\x9b"
         "2J",
         "a?2J"},
        {"valid UTF-8", utf8, utf8},
        {"stray and cut-short bytes",
         "a\xff"
         "b\x80"
         "c\xc3",
         "a?b?c?"},
        {"overlong, surrogate, past U+10FFFF",
         "\xc0\xaf"
         "\xed\xa0\x80"
         "\xf4\x90\x80\x80",
         "?????????"},
        {"a character across byte 63", std::string(62, 'a') + "\xc3\xa9", std::string(62, 'a')},
        {"a character ending at byte 63", std::string(59, 'a') + bulb + "b", std::string(59, 'a') + bulb},
        {"a character across byte 63 with a letter", std::string(61, 'a') + bulb, std::string(61, 'a')},
        {"a stand-in counts one byte",
         std::string(62, 'a') + "\x1b"
                                "b",
         std::string(62, 'a') + "?"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        tree.add_usb_serial("ttyUSB" + std::to_string(i), ChipEntry(cases[i].product));
    const std::vector<std::string> listed = descriptions();
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(listed[i], cases[i].listed) << cases[i].what;
}

// The rule of printable text at each edge of valid UTF-8: the first and last code point of each
// length and either side of the surrogates and of U+10FFFF. Each byte of a sequence that is not
// valid is a stand-in; a control character, however long its sequence, is one.
TEST(PrintableText, EachEdgeOfValidUtf8) {
    const struct {
        const char *what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"U+001F, U+0020", "\x1f\x20", "? "},
        {"U+007E, U+007F", "\x7e\x7f", "~?"},
        {"U+007F overlong in 2 bytes", "\xc1\xbf", "??"},
        {"U+0080, U+009F: C1 controls", "\xc2\x80\xc2\x9f", "??"},
        {"U+00A0", "\xc2\xa0", "\xc2\xa0"},
        {"U+0000 overlong in 3 bytes", "\xe0\x80\x80", "???"},
        {"U+07FF overlong in 3 bytes", "\xe0\x9f\xbf", "???"},
        {"U+0800", "\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"U+D7FF", "\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"U+D800", "\xed\xa0\x80", "???"},
        {"U+DFFF", "\xed\xbf\xbf", "???"},
        {"U+E000", "\xee\x80\x80", "\xee\x80\x80"},
        {"U+FFFF overlong in 4 bytes", "\xf0\x8f\xbf\xbf", "????"},
        {"U+10000", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"U+110000", "\xf4\x90\x80\x80", "????"},
        {"a lead byte past F4", "\xf5\x80\x80\x80", "????"},
        {"a 5-byte lead", "\xf8\x88\x80\x80\x80", "?????"},
    };
    for (const auto &item : cases) EXPECT_EQ(ftd2xx_common::printable(item.text), item.shown) << item.what;
}

// As the vendor's library gives them: the chip's serial number, with the interface's letter after it
// on a chip of several, so that each interface has its own; printable, and cut at a character within
// 15 bytes, the letter always kept; empty for a chip without one. Nothing is written past the NUL.
TEST_F(Enumeration, SerialNumbersAsTheToolAsksForThem) {
    const std::string bulb = "\xf0\x9f\x92\xa1";
    struct Case {
        const char *what;
        ChipEntry chip;
        std::string listed;
    };
    const Case cases[] = {
        {"a chip's own", ChipEntry().serial("A5XK3RJT"), "A5XK3RJT"},
        {"none", ChipEntry(), ""},
        {"an empty one", ChipEntry().serial(""), ""},
        {"interface A of two", ChipEntry().serial("FT4DUAL").interface(0, 2).on("2-5"), "FT4DUALA"},
        {"interface B of two", ChipEntry().serial("FT4DUAL").interface(1, 2).on("2-5"), "FT4DUALB"},
        {"15 bytes", ChipEntry().serial(std::string(15, 'f')), std::string(15, 'f')},
        {"16 bytes", ChipEntry().serial(std::string(16, 's')), std::string(15, 's')},
        {"15 bytes of interface B", ChipEntry().serial(std::string(15, 'q')).interface(1, 4).on("2-6"),
         std::string(14, 'q') + "B"},
        {"a control byte", ChipEntry().serial("FT\x1b[2J"), "FT?[2J"},
        {"a character across byte 15", ChipEntry().serial(std::string(13, 'c') + bulb), std::string(13, 'c')},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) tree.add_usb_serial("ttyUSB" + std::to_string(i), cases[i].chip);
    DWORD number = 0;
    ASSERT_EQ(count(number), FT_OK);
    ASSERT_EQ(number, std::size(cases));
    for (DWORD index = 0; index < number; ++index) {
        char buffer[FT_SERIAL_NUMBER_SIZE + 16];
        std::memset(buffer, 0x5a, sizeof buffer);
        ASSERT_EQ(FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), buffer,
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
                  FT_OK);
        EXPECT_EQ(std::string(buffer), cases[index].listed) << cases[index].what;
        for (std::size_t past = cases[index].listed.size() + 1; past < sizeof buffer; ++past)
            EXPECT_EQ(buffer[past], 0x5a) << cases[index].what << ", byte " << past;
    }
}

TEST_F(Enumeration, InterfacesThatComeAndGoBetweenCallsAreSeen) {
    DWORD number = 0;
    ASSERT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 0u);
    tree.add_usb_serial("ttyUSB0", ChipEntry());
    ASSERT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 1u);
}

// The count query makes the listing once; the description queries and the open read it, as the
// vendor's list does, however sysfs changes until the next count query.
TEST_F(Enumeration, TheDescriptionQueriesReadTheCountsListing) {
    tree.add_usb_serial("ttyUSB0", ChipEntry("zero"));
    tree.add_usb_serial("ttyUSB1", ChipEntry("one"));
    DWORD number = 0;
    ASSERT_EQ(count(number), FT_OK);
    ASSERT_EQ(number, 2u);
    tree.add_usb_serial("ttyUSB0", ChipEntry("replaced"));
    tree.remove_tty_class();
    char buffer[FT_DESCRIPTION_SIZE];
    for (DWORD index : {0u, 1u, 0u}) {
        ASSERT_EQ(describe(index, buffer), FT_OK) << "index " << index;
        EXPECT_STREQ(buffer, index ? "one" : "zero");
    }
    EXPECT_NE(count(number), FT_OK);  // a new count query reads sysfs again
    EXPECT_NE(describe(0, buffer), FT_OK);
}

// Whether the function ends within 5 s in a child process: 0, or what ended it otherwise.
template <typename Function>
int status_within_seconds(Function function) {
    // The function runs in a child because a blocked open could not be abandoned inside the test's
    // own process. The child reports through its exit status alone, so the function has to return
    // its verdict; googletest failures recorded in the child do not reach the parent.
    pid_t child = fork();
    if (child == 0) {
        // SIGALRM is left at its default action, which ends the process. The parent then sees
        // signal 14 and returns 128 + 14 = 142.
        alarm(5);
        // _exit and not exit: the child must not run the exit handlers or flush the buffers it
        // copied from the test process, nor go on with the tests that follow.
        _exit(function() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A FIFO where sysfs has an attribute would block an open for reading until a writer came.
TEST_F(Enumeration, AttributesThatAreNotRegularFilesAreNotRead) {
    tree.add_usb_serial("ttyUSB0", ChipEntry("FIFO product"));
    tree.add_usb_serial("ttyUSB1", ChipEntry("FIFO dev").numbered("188:1"));
    tree.replace_with_fifo(tree.sysfs() + "/class/tty/ttyUSB0/device/../../product");
    tree.replace_with_fifo(tree.sysfs() + "/class/tty/ttyUSB1/dev");
    const int status = status_within_seconds([] {
        TraceCapture trace;
        return descriptions() == std::vector<std::string>{"", "FIFO dev"} &&
               lines_with(trace.lines(), {"ttyUSB1: taken: \"FIFO dev\"", "device none in sysfs"}).size() == 1;
    });
    EXPECT_EQ(status, 0) << "1: listed otherwise, 142: still blocked after 5 s";
}

// sysfs writes a '/' in a tty's name as '!': a name whose node would be outside the device folder
// is never an interface, whatever sysfs says of it.
TEST_F(Enumeration, ATtyWhoseNodeWouldLeaveTheDeviceFolderIsSkipped) {
    for (const char *name : {"..!..!tmp!x", "usb!..!..!x"}) tree.add_usb_serial(name, ChipEntry("Escape"));
    tree.add_usb_serial("usb!ttyUSB0", ChipEntry("Nested").numbered("188:1"));
    TraceCapture trace;
    EXPECT_EQ(descriptions(), std::vector<std::string>{"Nested"});
    const std::string dev = tree.dev();
    EXPECT_EQ(lines_with(trace.lines(),
                         {"libftd2xx: ..!..!tmp!x: skipped: its node " + dev + "/../../tmp/x would be outside " + dev})
                  .size(),
              1u);
    EXPECT_EQ(lines_with(trace.lines(),
                         {"libftd2xx: usb!..!..!x: skipped: its node " + dev + "/usb/../../x would be outside " + dev})
                  .size(),
              1u);
    EXPECT_EQ(lines_with(trace.lines(), {"usb!ttyUSB0: taken:", "node " + dev + "/usb/ttyUSB0"}).size(), 1u);
}

// DMXTEST_LINUX_INTERFACES set as given while it lives.
struct Picked {
    // The driver looks at the variable in the current process, so it must be gone before the next
    // test. Tying it to a scope removes it even when an ASSERT returns early.
    explicit Picked(const char *list) { setenv("DMXTEST_LINUX_INTERFACES", list, 1); }
    ~Picked() { unsetenv("DMXTEST_LINUX_INTERFACES"); }
};

// What the library lists with DMXTEST_LINUX_INTERFACES set to each list.
struct PickCase {
    const char *list;
    std::vector<std::string> listed;
};

class Picking : public Enumeration {
protected:
    template <std::size_t size>
    static void expect_each_picks(const PickCase (&cases)[size]) {
        for (const PickCase &item : cases) {
            Picked picked(item.list);
            EXPECT_EQ(descriptions(), item.listed) << testing::PrintToString(std::string(item.list));
        }
    }

    void SetUp() override {
        Enumeration::SetUp();
        tree.add_usb_serial("ttyUSB0", ChipEntry("zero").serial("A5XK3RJT"));
        tree.add_usb_serial("ttyUSB1", ChipEntry("one").serial("FT0001"));
        for (unsigned i = 0; i < 2; ++i)
            tree.add_usb_serial("ttyUSB" + std::to_string(2 + i),
                                ChipEntry("dual").interface(i, 2).serial("FTDUAL").on("1-9"));
        tree.add_usb_serial("ttyUSB4", ChipEntry("no serial"));
    }
};

// By tty name and by serial number, in the order given; a serial number names every tty of its chip.
TEST_F(Picking, OnlyTheInterfacesNamedInTheOrderGiven) {
    const PickCase cases[] = {
        {"ttyUSB1", {"one"}},
        {"A5XK3RJT", {"zero"}},
        {"ttyUSB1,ttyUSB0", {"one", "zero"}},
        {"FT0001,ttyUSB4,A5XK3RJT", {"one", "no serial", "zero"}},
        {"FTDUAL", {"dual A", "dual B"}},
        {"ttyUSB3,FTDUAL", {"dual B", "dual A"}},
        {" ttyUSB4 , ,ttyUSB0,", {"no serial", "zero"}},
        {"ttyUSB0,A5XK3RJT,ttyUSB0", {"zero"}},
        {"ttyUSB9,ttyUSB1", {"one"}},
        {"ttyusb1,FT000,A5XK3RJT ttyUSB1", {}},
        {"/dev/ttyUSB1,../class/tty/ttyUSB1,1-1:1.0", {}},
        {"", {}},
    };
    expect_each_picks(cases);
}

// Serial numbers and USB ports are matched on their bytes, not on the printable form the trace shows
// ("?" matches no control byte); a comma or backslash of a serial number is named after a backslash.
TEST_F(Picking, ByTheBytesOfSerialsAndUsbPortsAndWithACommaAfterABackslash) {
    tree.add_usb_serial("ttyUSB5", ChipEntry("escape").serial("FT\x1b").on("1-\x01"));
    tree.add_usb_serial("ttyUSB6", ChipEntry("comma").serial("FT,01"));
    tree.add_usb_serial("ttyUSB7", ChipEntry("backslash").serial("FT\\01"));
    const PickCase cases[] = {
        {"FT\x1b", {"escape"}},
        {"1-\x01", {"escape"}},
        {"FT?,1-?", {}},
        {"FT\\,01", {"comma"}},
        {"FT,01", {}},
        {" FT\\,01 ,ttyUSB0", {"comma", "zero"}},
        {"FT\\\\01", {"backslash"}},
        {"FT\\01", {"backslash"}},
        {"FT\\\\,01", {}},
    };
    expect_each_picks(cases);
}

TEST_F(Picking, EntriesMatchingNothingAreTracedAndGiveNone) {
    Picked picked("ttyUSB7,NOSUCHSERIAL");
    TraceCapture trace;
    DWORD number = 99;
    ASSERT_EQ(count(number), FT_OK);
    EXPECT_EQ(number, 0u);
    const std::vector<std::string> lines = trace.lines();
    EXPECT_EQ(lines_with(lines, {"\"ttyUSB7\" is the tty name, serial number or USB port of no interface found"})
                  .size(),
              1u);
    EXPECT_EQ(lines_with(lines, {"\"NOSUCHSERIAL\" is the tty name, serial number or USB port of no interface found"})
                  .size(),
              1u);
    for (const char *tty : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3", "ttyUSB4"})
        EXPECT_EQ(lines_with(lines, {std::string("libftd2xx: ") + tty +
                                     ": left out: DMXTEST_LINUX_INTERFACES does not name it"})
                      .size(),
                  1u)
            << tty;
    EXPECT_EQ(lines_with(lines, {"libftd2xx: DMXTEST_LINUX_INTERFACES picks, in this order: none"}).size(), 1u);
    EXPECT_EQ(
        trace.last_line(),
        "libftd2xx: DMXTEST_LINUX_INTERFACES names no interface found (5 found); unset it, or DMXTEST_LINUX_TRACE=1 lists them");
}

// Clones: two chips of one serial number and product, behind a hub on USB ports 1-1.2 and 1-1.3, and
// a chip of two interfaces with that serial on 1-2.
class PickingByUsbPort : public ::testing::Test {
protected:
    // The trees here are local to the test's loop, not members of the fixture, so the roots still
    // name a deleted tree when the last pass ends.
    void TearDown() override { ftd2xx_linux::set_roots({}); }

    static void plug_into(FakeSysfs &tree, const char *first_port, const char *second_port) {
        tree.add_usb_serial("ttyUSB0", ChipEntry("DMX clone").serial("00000001").on(first_port).numbered("188:0"));
        tree.add_usb_serial("ttyUSB1", ChipEntry("DMX clone").serial("00000001").on(second_port).numbered("188:1"));
        for (unsigned i = 0; i < 2; ++i)
            tree.add_usb_serial("ttyUSB" + std::to_string(2 + i), ChipEntry("dual")
                                                                      .interface(i, 2)
                                                                      .serial("00000001")
                                                                      .on("1-2")
                                                                      .numbered("188:" + std::to_string(2 + i)));
    }

    static std::string picked_ttys() {
        TraceCapture trace;
        DWORD number = 0;
        EXPECT_EQ(FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        const std::vector<std::string> picks =
            lines_with(trace.lines(), {"libftd2xx: DMXTEST_LINUX_INTERFACES picks, in this order: "});
        return picks.size() == 1 ? picks[0] : "not one line of what it picks";
    }
};

// A USB port names the same socket whichever tty its chip got; with a letter, one interface of a chip of several.
TEST_F(PickingByUsbPort, AUsbPortNamesItsSocketWhateverTheTty) {
    struct Case {
        const char *list;
        const char *picked;  // in the first plugging order, then in the other
        const char *picked_swapped;
    };
    const Case cases[] = {
        {"1-1.2", "ttyUSB0", "ttyUSB1"},
        {"1-1.3,1-1.2", "ttyUSB1, ttyUSB0", "ttyUSB0, ttyUSB1"},
        {"00000001", "ttyUSB0, ttyUSB1, ttyUSB2, ttyUSB3", "ttyUSB0, ttyUSB1, ttyUSB2, ttyUSB3"},
        {"1-2", "ttyUSB2, ttyUSB3", "ttyUSB2, ttyUSB3"},
        {"1-2 B, 1-1.3", "ttyUSB3, ttyUSB1", "ttyUSB3, ttyUSB0"},
        {"1-2 B,1-2", "ttyUSB3, ttyUSB2", "ttyUSB3, ttyUSB2"},
        // a USB port's letter only for a chip of several; no hub, no USB interface, no other spelling
        {"1-1.2 A,1-1,usb1,1-1.2:1.0,1-2 b,1-2B,1-2  A,1-2 C", "none", "none"},
    };
    for (bool swapped : {false, true}) {
        FakeSysfs plugged;
        ftd2xx_linux::set_roots({plugged.sysfs(), plugged.dev(), plugged.lock_folders()});
        swapped ? plug_into(plugged, "1-1.3", "1-1.2") : plug_into(plugged, "1-1.2", "1-1.3");
        for (const Case &item : cases) {
            Picked picked(item.list);
            EXPECT_EQ(picked_ttys(), std::string("libftd2xx: DMXTEST_LINUX_INTERFACES picks, in this order: ") +
                                         (swapped ? item.picked_swapped : item.picked))
                << '"' << item.list << "\"" << (swapped ? ", plugged the other way round" : "");
        }
    }
}

// The list runs against the order of the tty numbers, so a trace written in sorted order would
// differ from what the descriptions report.
TEST_F(Picking, TheTracedOrderIsTheOrderReported) {
    Picked picked("ttyUSB4,FT0001");
    TraceCapture trace;
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"no serial", "one"}));
    EXPECT_EQ(trace.last_line(), "libftd2xx: DMXTEST_LINUX_INTERFACES picks, in this order: ttyUSB4, ttyUSB1");
}

}  // namespace
