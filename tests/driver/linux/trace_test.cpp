// The trace of DMXTEST_LINUX_TRACE=1 on standard error: each decision of the listing, each open and
// why it failed, each operation that failed afterwards; and nothing at all without it.
#include "device/dmx512_format.h"
#include "driver/common/standard_error.h"
#include "driver/ftd2xx.h"
#include "driver/linux/roots.h"
#include "tests/driver/broken_standard_error.h"
#include "tests/driver/linux/pty_interface.h"
#include "tests/driver/linux/trace_capture.h"
#include "tests/driver/linux/tty_call_clock.h"

#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr const char *description = "DMX USB Interface";

DWORD count_interfaces() {
    DWORD number = 0;
    EXPECT_EQ(FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    return number;
}

FT_STATUS describe(DWORD index, char *buffer) {
    return FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), buffer,
                          FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
}

class Listing : public ::testing::Test {
protected:
    FakeSysfs tree;

    void SetUp() override { ftd2xx_linux::set_roots({tree.sysfs(), tree.dev(), tree.lock_folders()}); }
    void TearDown() override { ftd2xx_linux::set_roots({}); }
};

TEST_F(Listing, EachTtyTakenOrSkippedWithWhyThenTheTotal) {
    tree.add_usb_serial("ttyUSB2",
                        FakeSysfs::ChipEntry("DMX USB PRO").serial("A5XK3RJT").interface(1, 2).numbered("188:2"));
    tree.add_usb_serial("ttyUSB1", FakeSysfs::ChipEntry("Unbound").bound_to(""));
    tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("USB-Serial Controller").bound_to("pl2303"));
    tree.add_plain_tty("ttyS0", "serial8250");
    tree.add_plain_tty("tty0", std::nullopt);
    tree.add_usb_serial("ttyUSB10", FakeSysfs::ChipEntry(std::nullopt).numbered("188:10"));
    TraceCapture trace;
    EXPECT_EQ(count_interfaces(), 2u);
    const std::string dev = tree.dev();
    EXPECT_EQ(
        trace.lines(),
        (Lines{
            "libftd2xx: tty0: skipped: no device link (a virtual terminal, a console or the like)",
            "libftd2xx: ttyS0: skipped: driven by serial8250, not ftdi_sio",
            "libftd2xx: ttyUSB0: skipped: driven by pl2303, not ftdi_sio",
            "libftd2xx: ttyUSB1: skipped: no driver is bound to its device",
            "libftd2xx: ttyUSB2: taken: \"DMX USB PRO B\", USB 0403:6001, serial A5XK3RJT, port 1-1 B, interface 01, device 188:2, node " +
                dev + "/ttyUSB2",
            "libftd2xx: ttyUSB10: taken: \"\", USB 0403:6001, serial none, port 1-4, interface 00, device 188:10, node " +
                dev + "/ttyUSB10",
            "libftd2xx: found 2 interfaces: ttyUSB2, ttyUSB10"}));
}

// The entries without a device link, dozens on every machine, are one line where the first stands;
// one alone keeps a line of its own.
TEST_F(Listing, EntriesWithoutADeviceLinkSummedUpInOneLine) {
    for (const char *tty : {"tty1", "console", "tty10", "tty2"}) tree.add_plain_tty(tty, std::nullopt);
    tree.add_plain_tty("ttyS0", "serial8250");
    tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("one"));
    {
        TraceCapture trace;
        count_interfaces();
        const Lines lines = trace.lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(
            Lines(lines.begin(), lines.begin() + 2),
            (Lines{
                "libftd2xx: console to tty10 (4 ttys): skipped: no device link (virtual terminals, consoles and the like)",
                "libftd2xx: ttyS0: skipped: driven by serial8250, not ftdi_sio"}));
        EXPECT_TRUE(lines_with(lines, {"no device link"}).size() == 1);
    }
}

TEST_F(Listing, NothingFoundAndNothingReadable) {
    tree.add_plain_tty("ttyS0", "serial8250");
    {
        TraceCapture trace;
        EXPECT_EQ(count_interfaces(), 0u);
        EXPECT_EQ(lines_with(trace.lines(), {"libftd2xx: found no interface: no tty is bound to ftdi_sio"}).size(), 1u);
    }
    tree.remove_tty_class();
    TraceCapture trace;
    DWORD number = 0;
    EXPECT_NE(FT_ListDevices(&number, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(open_interface(description), INVALID_HANDLE_VALUE);
    EXPECT_EQ(trace.lines(),
              (Lines{"libftd2xx: cannot read " + tree.sysfs() + "/class/tty: No such file or directory",
                     std::string("libftd2xx: open \"") + description +
                         "\": cannot list the interfaces: " + tree.sysfs() + "/class/tty: No such file or directory"}));
}

// The tool counts, asks for each description and for the first once more: the listing is traced
// once, at the count query.
TEST_F(Listing, TracedOnceForTheCountNotForEachDescription) {
    tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("zero"));
    tree.add_usb_serial("ttyUSB1", FakeSysfs::ChipEntry("one"));
    TraceCapture trace;
    ASSERT_EQ(count_interfaces(), 2u);
    const std::size_t listing = trace.lines().size();
    char buffer[FT_DESCRIPTION_SIZE];
    for (DWORD index : {0u, 1u, 0u}) EXPECT_EQ(describe(index, buffer), FT_OK);
    EXPECT_EQ(trace.lines().size(), listing);
    EXPECT_NE(describe(2, buffer), FT_OK);
    EXPECT_EQ(trace.last_line(), "libftd2xx: FT_ListDevices: no interface has index 2; 2 found");
}

// A device's strings are made printable in the trace as in the descriptions: standard error is a
// terminal too.
TEST_F(Listing, ADevicesStringsArePrintableInTheTrace) {
    tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("\x1b[2J").serial("\x1b]0;x\x07\xff"));
    TraceCapture trace;
    count_interfaces();
    const Lines taken = lines_with(trace.lines(), {"ttyUSB0: taken:"});
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(taken[0].find("\"?[2J\", USB 0403:6001, serial ?]0;x??,"), std::string::npos) << taken[0];
}

// Standard error's reader gone and SIGPIPE at its default: the trace is lost, the run is not.
TEST_F(Listing, ABrokenStandardErrorLosesTheTraceNotTheRun) {
    tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("zero"));
    EXPECT_EQ(end_with_broken_standard_error([] {
                  setenv("DMXTEST_LINUX_TRACE", "1", 1);
                  return count_interfaces() == 1;
              }),
              "exit 0");
}

// A line on a broken standard error takes back the SIGPIPE its write raised, and only that one:
// one the thread or the process already had pending, SIGPIPE blocked, stays pending, once.
TEST(StandardError, TakesBackOnlyTheSigpipeItsWriteRaised) {
    const struct {
        const char *pending;
        bool thread, process;
    } cases[] = {{"none", false, false},
                 {"the thread's", true, false},
                 {"the process's", false, true},
                 {"both", true, true}};
    for (const auto &item : cases) {
        EXPECT_EQ(end_with_broken_standard_error([&] {
                      sigset_t pipe, before;
                      sigemptyset(&pipe);
                      sigaddset(&pipe, SIGPIPE);
                      pthread_sigmask(SIG_BLOCK, &pipe, &before);
                      if (item.thread) pthread_kill(pthread_self(), SIGPIPE);
                      if (item.process) kill(getpid(), SIGPIPE);
                      ftd2xx_common::write_to_standard_error("a line\n");
                      int left = 0;
                      const timespec now{};
                      while (left < 3 && sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) ++left;
                      pthread_sigmask(SIG_SETMASK, &before, nullptr);
                      return left == int(item.thread) + int(item.process);
                  }),
                  "exit 0")
            << item.pending << " pending before";
    }
}

class Opens : public ::testing::Test {
protected:
    FakeSysfs tree;
    Pty pty;
    std::string opening = std::string("libftd2xx: open \"") + description + "\": ";

    void SetUp() override {
        add_pty_interface(tree, pty, description);
        use_tree(tree);
    }
    void TearDown() override { ftd2xx_linux::set_roots({}); }

    std::string cannot_open() const { return opening + "cannot open " + pty.slave_path + " (" + pty.number + "): "; }

    // The trace of one open of the interface, which must fail.
    Lines failed_open() {
        TraceCapture trace;
        FT_HANDLE handle = open_interface(description);
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
        return trace.lines();
    }

    int open_elsewhere() const { return open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }
};

TEST_F(Opens, TheNodeOpened) {
    TraceCapture trace;
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(trace.lines(), Lines{opening + "opened " + pty.slave_path + " (" + pty.number + ")"});
    FT_W32_CloseHandle(handle);
}

// The open takes the interface from the count query's listing and checks it against sysfs again.
TEST_F(Opens, TheOpenReadsTheCountsListingAndChecksItAgain) {
    ASSERT_EQ(count_interfaces(), 1u);
    tree.add_usb_serial(pty.number, FakeSysfs::ChipEntry("Another").numbered(pty.device_number));
    EXPECT_EQ(failed_open(), Lines{cannot_open() + "the node does not match sysfs: after the open, device " +
                                   pty.device_number + " is described as \"Another\", not \"" + description + "\""});
}

TEST_F(Opens, NoInterfaceWithTheDescription) {
    TraceCapture trace;
    EXPECT_EQ(open_interface("DMX USB"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(trace.lines(), Lines{"libftd2xx: open \"DMX USB\": no interface found has this description"});
}

TEST_F(Opens, HeldByAnotherProgramAndHow) {
    const std::string lock = tree.run_lock() + "/LCK.." + pty.number;
    std::FILE *file = std::fopen(lock.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "%10d\n", static_cast<int>(getpid()));
    std::fclose(file);
    EXPECT_EQ(failed_open(), Lines{cannot_open() + "held by another program: the lock file " + lock +
                                   " names process " + std::to_string(getpid()) + ", which is running"});
    std::remove(lock.c_str());

    int other = open_elsewhere();
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(failed_open(), Lines{cannot_open() + "held by another program: it holds an flock on the tty"});
    flock(other, LOCK_UN);
    // Root opens past the exclusive mode and finds it set; anyone else is turned away at the open.
    ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
    const Lines lines = failed_open();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(cannot_open() + "held by another program: it has put the tty in exclusive mode (TIOCEXCL)",
                             0),
              0u)
        << lines[0];
    ioctl(other, TIOCNXCL);
    close(other);
}

// Between the listing and the open, another chip took the tty's number.
TEST_F(Opens, TheNumberNowBelongsToAnotherTty) {
    tree.add_usb_serial("ttyUSB7", FakeSysfs::ChipEntry("Intruder").numbered(pty.device_number));
    EXPECT_EQ(failed_open(), Lines{cannot_open() + "the node does not match sysfs: after the open, device " +
                                   pty.device_number + " is ttyUSB7, not " + pty.number});
}

// The node's group, and whether the user is in it: a user without the permission is played by a
// child that takes the identity of nobody with the groups given. Only root can play it.
class PermissionDenied : public Opens {
protected:
    gid_t group = 0;
    std::string name;  // the group's
    std::string said;  // what the trace says of every case first

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "only root can take another user's identity and groups";
        Opens::SetUp();
        struct stat node {};
        ASSERT_EQ(stat(pty.slave_path.c_str(), &node), 0);
        group = node.st_gid;
        const struct group *entry = getgrgid(group);
        name = entry ? entry->gr_name : std::to_string(group);
        said = cannot_open() + "permission denied: " + pty.slave_path;
        // The tree is the child's to read.
        ASSERT_EQ(chmod((tree.sysfs() + "/..").c_str(), 0755), 0);
    }

    static constexpr int no_mount_namespace = 20;

    // The exit status of a child that, as nobody, tries to open the interface at the node's mode
    // and must fail. With a group file, the child sees it as /etc/group in a mount namespace.
    int open_as_nobody(mode_t mode, bool in_group, const std::string &group_file = {}) {
        EXPECT_EQ(chmod(pty.slave_path.c_str(), mode), 0);
        pid_t child = fork();
        if (child == 0) {
            if (!group_file.empty() &&
                (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount(group_file.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0))
                _exit(no_mount_namespace);
            const gid_t nobody = 65534;
            if (setgroups(in_group ? 1 : 0, &group) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(10);
            _exit(open_interface(description) == INVALID_HANDLE_VALUE ? 0 : 11);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(PermissionDenied, NamesTheGroupAndWhetherThisProcessIsInIt) {
    struct Case {
        mode_t mode;
        bool in_group;
        std::string said;
    };
    const Case cases[] = {
        {0660, false,
         " (crw-rw----) belongs to group " + name + ", and this process is not in it: join it (sudo usermod -aG " +
             name + " \"$USER\") and log in again"},
        {0600, false,
         " (crw-------) belongs to group " + name +
             ", and this process is not in it; the group may not read and write it either"},
        {0600, true,
         " (crw-------) belongs to group " + name +
             ", and this process is in it; the node's mode or a security policy refuses the open"},
    };
    for (const Case &item : cases) {
        TraceCapture trace;
        ASSERT_EQ(open_as_nobody(item.mode, item.in_group), 0) << "10: no identity of nobody, 11: opened";
        EXPECT_EQ(trace.lines(), Lines{said + item.said});
    }
}

// The group database lists the user, but the login began before: its process is not in it yet.
TEST_F(PermissionDenied, AddedToTheGroupButNotInThisLogin) {
    const struct passwd *nobody = getpwuid(65534);
    if (!nobody) GTEST_SKIP() << "no user 65534 in the user database";
    const std::string group_file = tree.sysfs() + "/../group";
    {
        std::ofstream out(group_file);
        out << name << ":x:" << group << ":daemon," << nobody->pw_name << "\n";
    }
    TraceCapture trace;
    const int status = open_as_nobody(0660, false, group_file);
    if (status == no_mount_namespace) GTEST_SKIP() << "no mount namespace to show the child a group file of its own";
    ASSERT_EQ(status, 0) << "10: no identity of nobody, 11: opened";
    EXPECT_EQ(trace.lines(), Lines{said + " (crw-rw----) belongs to group " + name +
                                   "; this user was added to it, but this login does not have it yet: log in again"});
}

TEST_F(Opens, EachFailedOperationAfterwardsWithTheSystemsReason) {
    TraceCapture trace;
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FT_W32_GetCommState(handle, nullptr));
    pty.close_master();  // as when the interface is unplugged
    std::uint8_t frame[513] = {};
    DWORD written = 0;
    EXPECT_FALSE(FT_W32_WriteFile(handle, frame, sizeof frame, &written, nullptr));
    EXPECT_TRUE(FT_W32_CloseHandle(handle));
    EXPECT_FALSE(FT_W32_SetCommBreak(handle));
    const std::string on = " on " + pty.number + " failed: ";
    const Lines lines = trace.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "libftd2xx: FT_W32_GetCommState" + on + "no record given");
    EXPECT_EQ(lines[2], "libftd2xx: FT_W32_WriteFile" + on + "Input/output error");
    EXPECT_EQ(lines[3], "libftd2xx: " + pty.number + ": closed after 0 frames");
    EXPECT_EQ(lines[4], "libftd2xx: FT_W32_SetCommBreak: the handle is not open");
}

// A failure is told with the errno of the call that failed, and leaves that errno: not that of a
// call made after it (the settings put back after those asked for failed; a write that took
// nothing after one that had to wait for room).
TEST_F(Opens, EachFailureWithTheErrnoOfTheCallThatFailed) {
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FTDCB record{};
    ASSERT_TRUE(FT_W32_GetCommState(handle, &record));
    apply_dmx512_format(record);
    std::uint8_t frame[513] = {};
    DWORD written = 0;
    TraceCapture trace;
    fail_next_ioctls(TCSETS2, {EIO, EPERM});
    EXPECT_FALSE(FT_W32_SetCommState(handle, &record));
    const int settings_error = errno;
    fail_next_ioctls(0, {});
    fail_next_writes({EAGAIN, 0});
    EXPECT_FALSE(FT_W32_WriteFile(handle, frame, sizeof frame, &written, nullptr));
    const int write_error = errno;
    fail_next_writes({});
    EXPECT_TRUE(FT_W32_CloseHandle(handle));
    const std::string on = " on " + pty.number + " failed: ";
    EXPECT_EQ(trace.lines(), (Lines{"libftd2xx: FT_W32_SetCommState" + on + "Input/output error",
                                    "libftd2xx: FT_W32_WriteFile" + on + "the tty took no more bytes",
                                    "libftd2xx: " + pty.number + ": closed after 0 frames"}));
    EXPECT_EQ(settings_error, EIO);
    EXPECT_EQ(write_error, 0);
}

// A program that closed one of its standard descriptors, traced: the tty does not take its place,
// so that the line carries only the frame, neither the trace nor what the program prints.
TEST_F(Opens, TheTtyNeverTakesAStandardDescriptorsPlace) {
    for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const std::vector<std::uint8_t> frame(513, 0x5a);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(closed);
            setenv("DMXTEST_LINUX_TRACE", "1", 1);
            FT_HANDLE handle = open_interface(description);
            if (handle == INVALID_HANDLE_VALUE) _exit(10);
            const bool taken = fcntl(closed, F_GETFD) != -1;
            static const char printed[] = "printed\n";
            (void)!write(STDOUT_FILENO, printed, sizeof printed - 1);
            DWORD written = 0;
            if (!FT_W32_WriteFile(handle, const_cast<std::uint8_t *>(frame.data()), 513, &written, nullptr)) _exit(12);
            FT_W32_CloseHandle(handle);
            _exit(taken ? 11 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "descriptor " << closed << ": status " << status
            << " (10 not opened, 11 the tty took it, 12 not written)";
        EXPECT_EQ(pty.read(frame.size() + 1, std::chrono::milliseconds(500)), frame) << "descriptor " << closed;
    }
}

// Everything above that traces, and the close after a frame, without the variable (and with it set
// to anything but 1).
TEST_F(Opens, NothingAtAllWithoutIt) {
    std::ofstream(tree.var_lock() + "/LCK.." + pty.number) << "no process\n";
    for (const char *setting : {static_cast<const char *>(nullptr), "0", "", "yes"}) {
        TraceCapture trace(false);
        if (setting) setenv("DMXTEST_LINUX_TRACE", setting, 1);
        count_interfaces();
        char buffer[FT_DESCRIPTION_SIZE];
        describe(5, buffer);
        EXPECT_EQ(open_interface("DMX USB"), INVALID_HANDLE_VALUE);
        FT_HANDLE handle = open_interface(description);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(open_interface(description), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(FT_W32_GetCommState(handle, nullptr));
        std::uint8_t frame[513] = {};
        DWORD written = 0;
        EXPECT_TRUE(FT_W32_SetCommBreak(handle) && FT_W32_ClearCommBreak(handle) &&
                    FT_W32_WriteFile(handle, frame, sizeof frame, &written, nullptr));
        EXPECT_EQ(pty.read(sizeof frame).size(), sizeof frame);
        FT_W32_CloseHandle(handle);
        EXPECT_FALSE(FT_W32_CloseHandle(handle));
        EXPECT_EQ(trace.lines(), Lines{}) << (setting ? setting : "unset");
    }
}

}  // namespace
