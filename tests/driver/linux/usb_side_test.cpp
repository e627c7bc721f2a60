// The FTDI USB devices without a tty of ftdi_sio, on a fake sysfs tree and /proc: what the count
// query's trace says holds each of their interfaces, and the one hint without the trace.
#include "driver/ftd2xx.h"
#include "driver/linux/roots.h"
#include "tests/driver/linux/fake_sysfs.h"
#include "tests/driver/linux/folder_reads.h"
#include "tests/driver/linux/trace_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ChipEntry = FakeSysfs::ChipEntry;

const std::string hint_of_one =
    "libftd2xx: 1 FTDI USB device has no serial port of ftdi_sio; DMXTEST_LINUX_TRACE=1 says why";

DWORD count_interfaces() {
    // Starts at a number no test expects, so a query that returns FT_OK without writing the count
    // does not pass for one that found 0 or 1.
    DWORD number = 99;
    EXPECT_EQ(FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    return number;
}

// Gives each test its own fake tree and points the library's roots at it. TearDown takes the roots
// away while the tree member still exists, since the fixture is destroyed only after it.
class UsbSide : public ::testing::Test {
protected:
    FakeSysfs tree;

    void SetUp() override { ftd2xx_linux::set_roots({tree.sysfs(), tree.dev(), tree.lock_folders(), tree.proc()}); }
    void TearDown() override { ftd2xx_linux::set_roots({}); }

    // The count query's trace lines that name USB devices.
    static Lines usb_lines(const Lines &lines) { return lines_with(lines, {"libftd2xx: USB "}); }
};

// One chip on its own, with no tty: what holds its interface, in the trace, and the hint after it.
TEST_F(UsbSide, WhatHoldsTheInterfaceOfAChipWithoutTty) {
    // What the cases share; the product id and the driver are filled in for each. The bus address
    // given here decides the usbfs node that the holders have open.
    const ChipEntry chip = ChipEntry("DMX USB PRO").serial("EN123456").at(3, 7).on("1-1");
    using Said = std::string (*)(const FakeSysfs &tree, const std::string &node);
    using Arrange = void (*)(FakeSysfs & tree, const std::string &node);
    // An empty driver stands for an unbound interface. The expected ending is a function, not a
    // string, because it can hold paths of a tree that is made only when the case runs; as plain
    // function pointers the lambdas capture nothing and get tree and node passed in.
    struct Case {
        const char *what;
        std::string driver, product_id;
        Said said;
        Arrange arrange;
    };
    const Arrange nothing = [](FakeSysfs &, const std::string &) {};
    // The plain answer, without advice on new_id: for an id that is not four hex digits, for ec70
    // once it has been added, and for 6001 while ftdi_sio is loaded.
    const Said no_driver = [](const FakeSysfs &, const std::string &) {
        return std::string("no driver is bound to it");
    };
    const Case cases[] = {
        {"a product id ftdi_sio may not know", "", "ec70",
         [](const FakeSysfs &tree, const std::string &) {
             // The path starts at the sysfs root the test set, so the advice follows the roots and
             // is no fixed /sys. The ids are parted by a space, as new_id reads them.
             return "no driver is bound to it; ftdi_sio may not know 0403:ec70: to bind it, as root, echo 0403 ec70 > " +
                    tree.sysfs() + "/bus/usb-serial/drivers/ftdi_sio/new_id";
         },
         nothing},
        {"a product id that is not one, never put in a command", "", "e;70", no_driver, nothing},
        {"a product id added to ftdi_sio at run time", "", "ec70", no_driver,
         [](FakeSysfs &tree, const std::string &) { tree.add_new_id("0403 ec70"); }},
        {"an FTDI chip's own id, unbound", "", "6001", no_driver, nothing},
        {"ftdi_sio not loaded", "", "6001",
         [](const FakeSysfs &, const std::string &) {
             // The same chip as in the case before, so the missing module alone makes the
             // difference in the advice.
             return std::string("no driver is bound to it, and ftdi_sio is not loaded: as root, modprobe ftdi_sio");
         },
         [](FakeSysfs &tree, const std::string &) { tree.unload_ftdi_sio(); }},
        {"another kernel driver", "ftdi-elan", "6001",
         [](const FakeSysfs &, const std::string &) { return std::string("bound to ftdi-elan, not ftdi_sio"); },
         nothing},
        {"a program through usbfs", "usbfs", "6001",
         [](const FakeSysfs &, const std::string &node) {
             return "claimed through usbfs by a program: processes 812 (lights_daemon), 1403 (?[2J?x) hold " + node +
                    " open";
         },
         [](FakeSysfs &tree, const std::string &node) {
             tree.add_process(812, "lights_daemon", {"/dev/null", node});
             // Has a neighbour's node open, device 008, and must not be named: the expected line
             // lists 812 and 1403 alone.
             tree.add_process(900, "bash", {"/dev/null", "/dev/bus/usb/003/008"});
             // The name holds an escape and a newline. The trace must show each as a question
             // mark, ?[2J?x, or a process could clear the reader's terminal or split the line by
             // its name.
             tree.add_process(1403, "\x1b[2J\nx", {node});
         }},
        {"usbfs, held by no process now", "usbfs", "6001",
         [](const FakeSysfs &, const std::string &node) {
             return "claimed through usbfs by a program: no process holds " + node + " open now";
         },
         [](FakeSysfs &tree, const std::string &) { tree.add_process(900, "bash", {"/dev/null"}); }},
    };
    for (const Case &item : cases) {
        // A new tree for each case, not the fixture's: the processes, added ids and unloaded
        // module of one case would otherwise change the answer of the next.
        FakeSysfs fresh;
        ftd2xx_linux::set_roots({fresh.sysfs(), fresh.dev(), fresh.lock_folders(), fresh.proc()});
        // Worked out before the interface is added, because arrange needs it for the open files of
        // its processes. The copy added below keeps the chip's address, so both mean the same
        // node.
        const std::string node = fresh.usbfs_node(chip);
        item.arrange(fresh, node);
        fresh.add_usb_interface(ChipEntry(chip).ids("0403", item.product_id).bound_to(item.driver));
        TraceCapture trace;
        EXPECT_EQ(count_interfaces(), 0u) << item.what;
        const Lines lines = trace.lines();
        EXPECT_EQ(usb_lines(lines), Lines{"libftd2xx: USB 1-1: 0403:" + item.product_id +
                                          " \"DMX USB PRO\", serial EN123456, no tty of ftdi_sio on interface 00: " +
                                          item.said(fresh, node)})
            << item.what;
        // Must stop the test here: with fewer than two lines the unsigned size() - 2 below would
        // wrap round and index far outside the vector.
        ASSERT_GE(lines.size(), 2u) << item.what;
        EXPECT_EQ(lines[lines.size() - 2], "libftd2xx: found no interface: no tty is bound to ftdi_sio") << item.what;
        EXPECT_EQ(lines.back(), hint_of_one) << item.what;
    }
}

// This user may not read the open files of the process that holds the chip: as for any user but
// root, played by a child that takes the identity of nobody when the test runs as root.
TEST_F(UsbSide, HoldersThatCannotBeRead) {
    const ChipEntry chip = ChipEntry("DMX USB PRO").bound_to("usbfs");
    const std::string node = tree.usbfs_node(chip);
    tree.add_usb_interface(chip);
    // The last argument makes this process's open files unreadable, so the holder is there but
    // cannot be found out.
    tree.add_process(812, "lights_daemon", {node}, false);
    tree.add_process(900, "bash", {"/dev/null"});
    // Lets the child, as another user, walk through the folder above the fake tree; without it the
    // whole tree could be closed to nobody, not just the one process.
    std::filesystem::permissions(std::filesystem::path(tree.sysfs()).parent_path(), std::filesystem::perms(0755));
    // Begun before the fork, so that what the child traces lands in the capture the parent reads.
    TraceCapture trace;
    pid_t child = fork();
    if (child == 0) {
        const gid_t nobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. When the test does not run as root, the child keeps its identity.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(10);
        DWORD number = 99;
        // Leaves by _exit, so the child runs no destructors or exit handlers of the test it was
        // forked from, nor the rest of the test. The exit status is all it reports: 0 only when
        // the query succeeded and counted 0.
        _exit(FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && number == 0 ? 0 : 11);
    }
    int status = 0;
    // Waits for the child before the trace is read, so its lines are complete.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "10: no identity of nobody, 11: the count query failed";
    // The count of unreadable processes is 1, process 812 alone: the files of 900 can be read and
    // do not include the node, so it is neither counted nor named.
    EXPECT_EQ(
        usb_lines(trace.lines()),
        Lines{
            "libftd2xx: USB 1-1: 0403:6001 \"DMX USB PRO\", serial none, no tty of ftdi_sio on interface 00: claimed through usbfs by a program: which program holds " +
            node + " could not be read: the open files of 1 process could not be read (as root: fuser -v " + node +
            ")"});
}

// An FT4232H with its four interfaces claimed through usbfs, and another chip claimed too: /proc is
// read once for the count query, not once for each interface, and each interface names its node's holders.
TEST_F(UsbSide, ProcIsReadOnceForEveryClaimedInterface) {
    const ChipEntry quad = ChipEntry("Quad RS232-HS").ids("0403", "6011").bound_to("usbfs").on("1-2").at(1, 5);
    // All four are interfaces of one device and so share one usbfs node, whose holder is expected
    // at each of them.
    for (unsigned number = 0; number < 4; ++number) tree.add_usb_interface(ChipEntry(quad).interface(number, 4));
    const ChipEntry single = ChipEntry("DMX USB PRO").bound_to("usbfs").on("1-3").at(1, 6);
    tree.add_usb_interface(single);
    const std::string quad_node = tree.usbfs_node(quad), single_node = tree.usbfs_node(single);
    // Has the quad's node open twice, yet must be named once for each interface.
    tree.add_process(812, "lights_daemon", {"/dev/null", quad_node, quad_node});
    tree.add_process(900, "console", {single_node});
    TraceCapture trace;
    // Drops the reads made while the tree was set up, so that the 1 expected below is the query's
    // own.
    forget_folder_reads();
    EXPECT_EQ(count_interfaces(), 0u);
    EXPECT_EQ(folder_reads(tree.proc()), 1u);
    const std::string quad_held =
        "claimed through usbfs by a program: process 812 (lights_daemon) holds " + quad_node + " open";
    // One line for the whole chip, its interfaces joined by semicolons. The second digit picks the
    // joint: 00 gives " on interface 00: ..." and 01 gives "; on interface 01: ...".
    std::string quad_line = "libftd2xx: USB 1-2: 0403:6011 \"Quad RS232-HS\", serial none, no tty of ftdi_sio";
    for (const char *number : {"00", "01", "02", "03"})
        quad_line += std::string(number[1] == '0' ? " on interface " : "; on interface ") + number + ": " + quad_held;
    // The parentheses around the list are needed: the preprocessor does not see braces as
    // grouping, so the comma between the two strings would split the macro's arguments.
    EXPECT_EQ(
        usb_lines(trace.lines()),
        (Lines{
            quad_line,
            "libftd2xx: USB 1-3: 0403:6001 \"DMX USB PRO\", serial none, no tty of ftdi_sio on interface 00: claimed through usbfs by a program: process 900 (console) holds " +
                single_node + " open"}));
}

// An FT2232H whose first interface has its tty and whose second has none: the chip is named for
// the second alone, and there is no hint, since the count query found an interface.
TEST_F(UsbSide, AChipWithATtyOnOneInterfaceAndNoneOnTheOther) {
    const ChipEntry dual = ChipEntry("Dual RS232-HS").ids("0403", "6010").serial("FT2DUAL").on("1-4");
    tree.add_usb_serial("ttyUSB0", ChipEntry(dual).interface(0, 2));
    tree.add_usb_interface(ChipEntry(dual).interface(1, 2).bound_to(""));
    {
        // In its own block, so this capture is over before the one without the trace begins.
        TraceCapture trace;
        EXPECT_EQ(count_interfaces(), 1u);
        EXPECT_EQ(
            usb_lines(trace.lines()),
            Lines{
                "libftd2xx: USB 1-4: 0403:6010 \"Dual RS232-HS\", serial FT2DUAL, no tty of ftdi_sio on interface 01: no driver is bound to it"});
        EXPECT_EQ(trace.last_line(), "libftd2xx: found 1 interface: ttyUSB0");
    }
    TraceCapture untraced(false);
    EXPECT_EQ(count_interfaces(), 1u);
    // The second interface is still unbound here; the hint stays away because the count is not 0.
    EXPECT_EQ(untraced.lines(), Lines{});
}

// Every interface with its tty, or not an FTDI chip: nothing to say, with the trace or without.
TEST_F(UsbSide, NothingOfChipsWithTtysOrOfOtherVendors) {
    tree.add_usb_serial("ttyUSB0", ChipEntry("FT232R USB UART").on("1-5"));
    tree.list_on_bus("1-5");
    // Unbound like the chips reported in the other tests, so only its vendor id can keep it out of
    // the trace.
    tree.add_usb_interface(ChipEntry("USB-Serial Controller").ids("067b", "2303").bound_to(""));
    for (bool traced : {true, false}) {
        TraceCapture trace(traced);
        EXPECT_EQ(count_interfaces(), 1u);
        EXPECT_EQ(usb_lines(trace.lines()), Lines{});
        // Only the run without the trace can ask for no lines at all; a traced query still says
        // what it found.
        if (!traced) {
            EXPECT_EQ(trace.lines(), Lines{});
        }
    }
}

// Without the trace, the one hint at the count query, and nothing at the description queries or the open.
TEST_F(UsbSide, TheHintWithoutTheTrace) {
    tree.add_usb_interface(ChipEntry("one").bound_to(""));
    {
        TraceCapture trace(false);
        EXPECT_EQ(count_interfaces(), 0u);
        char buffer[FT_DESCRIPTION_SIZE];
        EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FT_OK);
        EXPECT_EQ(FT_W32_CreateFile("one", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr),
                  INVALID_HANDLE_VALUE);
        // Compared after all three calls, so a second hint from the description query or the open,
        // which both fail here, would show as an extra line.
        EXPECT_EQ(trace.lines(), Lines{hint_of_one});
    }
    // A chip claimed through usbfs counts beside the unbound one, which makes two and brings the
    // plural wording.
    tree.add_usb_interface(ChipEntry("two").bound_to("usbfs"));
    TraceCapture trace(false);
    EXPECT_EQ(count_interfaces(), 0u);
    EXPECT_EQ(trace.lines(),
              Lines{"libftd2xx: 2 FTDI USB devices have no serial port of ftdi_sio; DMXTEST_LINUX_TRACE=1 says why"});
}

}  // namespace

// Each way the count query can find no interface, without the trace: one line that says what to check.
// With an interface found, nothing.
TEST(DeadEnds, OneHintEachWithoutTheTrace) {
    using Arrange = void (*)(FakeSysfs & tree);
    using Hint = std::string (*)(const FakeSysfs &tree);
    // One state of the machine with the status and the single line expected of it. A null picked
    // leaves the environment variable unset.
    struct Case {
        const char *what;
        Arrange arrange;
        const char *picked;  // DMXTEST_LINUX_INTERFACES, when set
        FT_STATUS status;
        Hint hint;  // empty for none
    };
    // Shared by two cases that differ only in the variable: with ttyUSB7 picked, ttyUSB0 is left
    // out and a hint is due; with none picked it is counted and nothing is said.
    const Arrange one_ftdi_chip = [](FakeSysfs &tree) {
        tree.add_usb_serial("ttyUSB0", ChipEntry("one").on("1-1"));
        tree.list_on_bus("1-1");
    };
    const Case cases[] = {
        {"no USB bus", [](FakeSysfs &tree) { tree.add_plain_tty("ttyS0", "serial8250"); }, nullptr, FT_OK,
         [](const FakeSysfs &tree) {
             return "libftd2xx: no USB bus here (" + tree.sysfs() +
                    "/bus/usb/devices lists nothing); run dmxtest where the interface is plugged in, or pass it to this container or virtual machine";
         }},
        {"a bus without an FTDI chip",
         [](FakeSysfs &tree) {
             // Has a working tty and a place on the bus, so neither an empty bus nor a missing tty
             // explains the count of 0, only the vendor.
             tree.add_usb_serial("ttyUSB0",
                                 ChipEntry("USB-Serial Controller").ids("067b", "2303").bound_to("pl2303").on("1-1"));
             tree.list_on_bus("1-1");
         },
         nullptr, FT_OK,
         [](const FakeSysfs &) {
             return std::string(
                 "libftd2xx: no FTDI chip (USB vendor 0403) is on any USB bus; check the interface's cable and port, and that lsusb lists it");
         }},
        {"every interface left out", one_ftdi_chip, "ttyUSB7", FT_OK,
         [](const FakeSysfs &) {
             return std::string(
                 "libftd2xx: DMXTEST_LINUX_INTERFACES names no interface found (1 found); unset it, or DMXTEST_LINUX_TRACE=1 lists them");
         }},
        {"no tty class", [](FakeSysfs &tree) { tree.remove_tty_class(); }, nullptr, FT_IO_ERROR,
         [](const FakeSysfs &tree) {
             // The one case where the query itself fails; the line ends in the system's text for
             // the error.
             return "libftd2xx: cannot read " + tree.sysfs() + "/class/tty: No such file or directory";
         }},
        {"an interface found", one_ftdi_chip, nullptr, FT_OK, [](const FakeSysfs &) { return std::string(); }},
    };
    for (const Case &item : cases) {
        FakeSysfs tree;
        ftd2xx_linux::set_roots({tree.sysfs(), tree.dev(), tree.lock_folders(), tree.proc()});
        item.arrange(tree);
        if (item.picked) setenv("DMXTEST_LINUX_INTERFACES", item.picked, 1);
        Lines lines;
        {
            TraceCapture trace(false);
            DWORD number = 0;
            EXPECT_EQ(FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY), item.status) << item.what;
            lines = trace.lines();
        }
        // Taken back before the next case, which would otherwise be filtered too. The checks above
        // are EXPECTs, which do not leave the loop, so this line is reached after a failed one as
        // well.
        unsetenv("DMXTEST_LINUX_INTERFACES");
        // Done by hand, as there is no fixture here, and before the tree goes out of scope at the
        // end of the turn.
        ftd2xx_linux::set_roots({});
        const std::string hint = item.hint(tree);
        // An empty hint must become an empty list; Lines{hint} would ask for one empty line.
        EXPECT_EQ(lines, hint.empty() ? Lines{} : Lines{hint}) << item.what;
    }
}
